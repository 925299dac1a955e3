#include "service/USOAPFunctions.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/AnsiText.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/SoapErrors.h"
#include "service/EOlvestra.h"
#include "service/UParseSOAPAtt.h"

namespace eolvestra {
namespace {

struct ServiceState {
  // Recursive: a message or progress handler may read the state from inside a call.
  std::recursive_mutex mutex;
  std::string sessionGuid;
  std::string endpointAddress;
  bool useSSL = false;
  bool useTest = false;
  HttpSettings http{kDefaultConnectTimeoutSeconds, kDefaultStallTimeoutSeconds, {}};
  ProgressHandler progress;
  std::unique_ptr<TSOAPAtt> transport;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

using Lock = std::lock_guard<std::recursive_mutex>;

TSOAPAtt& Transport() {
  ServiceState& state = State();
  if (!state.transport) state.transport = std::make_unique<TSOAPAtt>();
  return *state.transport;
}

std::u16string Wide(const std::string& text) {
  return ansi::ToWide(text);
}
std::u16string Guid() {
  return ansi::ToWide(State().sessionGuid);
}

// The common steps of every wrapper: the transport, the binding, the attachment this
// operation sends (and only that: `attachment`, or the octets of `streamed` when set), then
// the call. The slot is emptied afterwards whatever happens, so no document stays behind
// for a later request.
template <typename Operation>
auto Call(std::string attachment, Operation&& operation, HttpBodySource* streamed = nullptr) {
  ServiceState& state = State();
  TSOAPAtt& transport = Transport();
  transport.HTTPRIO().HTTPWebNode().SetSettings(state.http);
  transport.OnProgress = state.progress;
  EOlvestra_SEI service = BindService(false, state.endpointAddress, &transport.HTTPRIO());
  transport.SetAttachment(std::move(attachment));
  if (streamed) transport.SetAttachmentSource(streamed);
  struct EmptySlot {
    TSOAPAtt& transport;
    ~EmptySlot() { transport.SetAttachment({}); }
  } guard{transport};
  return operation(service);
}

void CheckSeconds(long seconds, const char* what) {
  if (seconds < 0) {
    throw EConvertError("'" + std::to_string(seconds) + "' is not a valid " + what);
  }
}

}  // namespace

// ---- state -----------------------------------------------------------------------------

std::string SessionGuid() {
  Lock lock(State().mutex);
  return State().sessionGuid;
}
void SetSessionGuid(std::string guid) {
  Lock lock(State().mutex);
  State().sessionGuid = std::move(guid);
}
std::string EndpointAddress() {
  Lock lock(State().mutex);
  return State().endpointAddress;
}
void SetEndpointAddress(std::string url) {
  Lock lock(State().mutex);
  State().endpointAddress = std::move(url);
}
bool UseSSL() {
  Lock lock(State().mutex);
  return State().useSSL;
}
void SetUseSSL(bool useSSL) {
  Lock lock(State().mutex);
  State().useSSL = useSSL;
}
bool UseTest() {
  Lock lock(State().mutex);
  return State().useTest;
}
void SetUseTest(bool useTest) {
  Lock lock(State().mutex);
  State().useTest = useTest;
}
std::string ServiceEndpointUrl(bool useSSL, bool useTest) {
  return EndpointUrl(useSSL, useTest);
}

// ---- settings --------------------------------------------------------------------------

void SetServiceHosts(const std::string& productionHost, const std::string& testHost) {
  SetServiceHostOverrides(productionHost, testHost);
}
std::string ProductionHost() {
  return CurrentProductionHost();
}
std::string TestHost() {
  return CurrentTestHost();
}

void SetCaBundle(const std::string& path) {
  if (!path.empty()) {
    std::ifstream file(path, std::ios::binary);
    std::error_code ec;
    if (!file || std::filesystem::is_directory(path, ec)) {
      throw EFileError("Cannot open CA bundle file \"" + path + "\"");
    }
  }
  Lock lock(State().mutex);
  State().http.caBundle = path;
}
std::string CaBundle() {
  Lock lock(State().mutex);
  return State().http.caBundle;
}

void SetConnectTimeout(long seconds) {
  CheckSeconds(seconds, "connect timeout");
  Lock lock(State().mutex);
  State().http.connectTimeoutSeconds = seconds ? seconds : kDefaultConnectTimeoutSeconds;
}
void SetStallTimeout(long seconds) {
  CheckSeconds(seconds, "stall timeout");
  Lock lock(State().mutex);
  State().http.stallTimeoutSeconds = seconds ? seconds : kDefaultStallTimeoutSeconds;
}
long ConnectTimeout() {
  Lock lock(State().mutex);
  return State().http.connectTimeoutSeconds;
}
long StallTimeout() {
  Lock lock(State().mutex);
  return State().http.stallTimeoutSeconds;
}

ProgressHandler SetProgressHandler(ProgressHandler handler) {
  Lock lock(State().mutex);
  return std::exchange(State().progress, std::move(handler));
}

// ---- wrappers --------------------------------------------------------------------------

std::u16string SOAPLogin(const std::string& userName, const std::string& password) {
  Lock lock(State().mutex);
  try {
    std::u16string answer =
        Call("-", [&](EOlvestra_SEI& s) { return s.login(Wide(userName), Wide(password)); });
    State().sessionGuid = ansi::Utf16ToUtf8(answer);
    return ansi::ToWide(State().sessionGuid);
  } catch (const ESOAPHTTPException&) {
    ShowMessage("Servis is not available!");
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
  return {};
}

std::u16string SOAPSendDocument(std::string document, bool isArchived) {
  Lock lock(State().mutex);
  return Call(std::move(document),
              [&](EOlvestra_SEI& s) { return s.sendDocument(Guid(), isArchived); });
}

std::u16string SOAPSendDocument(HttpBodySource& document, bool isArchived) {
  Lock lock(State().mutex);
  return Call(
      {}, [&](EOlvestra_SEI& s) { return s.sendDocument(Guid(), isArchived); }, &document);
}

std::string SOAPReceiveDocument(std::int32_t docId) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    s.receiveDocument(Guid(), docId);
    return Transport().TakeAttachment();
  });
}

std::u16string SOAPReceiveDocumentCommit(std::int32_t docId, bool isArchived) {
  Lock lock(State().mutex);
  return Call({},
              [&](EOlvestra_SEI& s) { return s.receiveDocumentCommit(Guid(), docId, isArchived); });
}

std::u16string SOAPGetMyRoles() {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) { return s.getMyRoles(Guid()); });
}

std::u16string SOAPGetMyRolesByApp(const std::string& applicationName) {
  Lock lock(State().mutex);
  return Call({},
              [&](EOlvestra_SEI& s) { return s.getMyRolesByApp(Guid(), Wide(applicationName)); });
}

std::u16string SOAPChangePassword(const std::string& oldPassword, const std::string& newPassword) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.changePassword(Guid(), Wide(oldPassword), Wide(newPassword));
  });
}

std::u16string SOAPTransformDocument(const std::u16string& docB64Encoded,
                                     const std::string& docFormatOut) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.transformDocument(Guid(), docB64Encoded, Wide(docFormatOut));
  });
}

std::u16string SOAPTransformDocumentByType(const std::u16string& docB64Encoded,
                                           const std::string& docType,
                                           const std::string& docFormatIn,
                                           const std::string& docFormatOut) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.transformDocumentByType(Guid(), docB64Encoded, Wide(docType), Wide(docFormatIn),
                                     Wide(docFormatOut));
  });
}

std::u16string SOAPFindELocations(const std::string& filter) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) { return s.findELocations(Guid(), Wide(filter)); });
}

std::u16string SOAPGetELocationByELocationId(const std::string& eLocationId) {
  Lock lock(State().mutex);
  return Call(
      {}, [&](EOlvestra_SEI& s) { return s.getELocationByELocationId(Guid(), Wide(eLocationId)); });
}

std::u16string SOAPGetDocumentList(const std::string& taxNumber, const std::string& filterXml) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.getDocumentList(Guid(), Wide(taxNumber), Wide(filterXml));
  });
}

std::u16string SOAPGetDocumentTypeAndFormat(const std::u16string& docB64Encoded) {
  Lock lock(State().mutex);
  return Call({},
              [&](EOlvestra_SEI& s) { return s.getDocumentTypeAndFormat(Guid(), docB64Encoded); });
}

std::u16string SOAPVersion() {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) { return s.version(); });
}

std::u16string SOAPCheckGuid(const std::u16string& inStr) {
  Lock lock(State().mutex);
  std::u16string answer = Call({}, [&](EOlvestra_SEI& s) { return s.echo(inStr); });
  if (answer != inStr) State().sessionGuid = ansi::ToAnsi(inStr);
  return answer;
}

std::int32_t SOAPIsUserEDIEnabled(const std::string& userName, const std::string& password,
                                  const std::string& TaxId) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.isUserEDIEnabled(Wide(userName), Wide(password), Wide(TaxId));
  });
}

std::u16string SOAPIsCompanyEDIEnabled(const std::string& TaxId) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) { return s.isCompanyEDIEnabled(Guid(), Wide(TaxId)); });
}

std::u16string SOAPGetDocumentListUnaccepted(const std::string& taxNumber,
                                             const std::string& filterXml) {
  Lock lock(State().mutex);
  return Call({}, [&](EOlvestra_SEI& s) {
    return s.getDocumentListUnaccepted(Guid(), Wide(taxNumber), Wide(filterXml));
  });
}

}  // namespace eolvestra
