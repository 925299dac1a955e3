/*
 * Carries the library-wide settings into one shared SOAP transport and runs the service operations
 * through it. The accessors read or change fields of LibraryState and start no request; the next
 * Call picks the values up. A wrapper locks the state for its whole run and gives Call an
 * attachment and a lambda. Call sets up the transport, binds the service, fills the slot, runs the
 * lambda and empties the slot again. The session identifier stored by SOAPLogin or SOAPCheckGuid
 * is what later wrappers send through Guid. Since the lock spans the network transfer, a setter on
 * another thread waits until the running request ends.
 */
#include "service/USOAPFunctions.h"

#include <algorithm>

#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "platform/os/Messages.h"
#include "platform/os/SecureZero.h"
#include "platform/soap/SoapErrors.h"
#include "service/EOlvestra.h"
#include "service/UParseSOAPAtt.h"

namespace eolvestra {
namespace {

using State = LibraryState::Locked;

// Makes a fresh wide copy at each use, so an operation sends the identifier held at that moment.
SecretText<char16_t> Guid(const State& state) {
  return SecretText<char16_t>(ansi::ToWide(state->sessionGuid));
}

SecretText<char16_t> WideSecret(const AnsiString& text) {
  return SecretText<char16_t>(ansi::ToWide(text));
}

// The session identifier takes a new value; the old one is cleared first.
void ReplaceSessionGuid(const State& state, AnsiString guid) {
  // Clearing must come first: the move assignment alone could release the old buffer with its
  // octets still in it. `guid` is taken by value, so clearing the state's copy cannot wipe the new
  // value.
  ClearSecret(state->sessionGuid);
  state->sessionGuid = std::move(guid);
}

// Created on first use and then kept for later calls, which is why Call sets everything up again
// each time. The reference stays valid while the caller holds the state.
TSOAPAtt& Transport(const State& state) {
  if (!state->transport) state->transport = std::make_unique<TSOAPAtt>();
  return *state->transport;
}

std::u16string Wide(const AnsiString& text) {
  return ansi::ToWide(text);
}

// With both handlers set, the result holds copies of both and calls the host's first; if that one
// throws, the file's writer does not get the text. With one set, that one is returned as it is;
// with neither, the result is empty.
TraceHandler TraceTo(const TraceHandler& host, const TraceHandler& file) {
  if (!host || !file) return host ? host : file;
  return [host, file](TraceKind kind, std::string_view text) {
    host(kind, text);
    file(kind, text);
  };
}

// The common steps of every wrapper: the transport, the binding, the attachment this
// operation sends (and only that: `attachment`, or the octets of `streamed` when set), then
// the call. The slot is emptied afterwards whatever happens, so no document stays behind
// for a later request.
template <typename Operation>
auto Call(const State& state, std::string attachment, Operation&& operation,
          HttpBodySource* streamed = nullptr) {
  TSOAPAtt& transport = Transport(state);
  transport.HTTPRIO().HTTPWebNode().SetSettings(state->http);
  transport.OnProgress = state->progress;
  // The session identifier may come back in any answer, not only where it is sent.
  std::vector<std::string> secretValues(1);
  secretValues[0] = ansi::Utf16ToUtf8(Guid(state).get());
  transport.HTTPRIO().SetTrace(TraceTo(state->trace, state->traceFile), state->traceOptions,
                               std::move(secretValues));
  EOlvestra_SEI service = BindService(false, state->endpointAddress, &transport.HTTPRIO());
  // The order of these two steps matters: SetAttachment resets the source to null, so a source set
  // before it would be lost. SetAttachmentSource in turn clears the text.
  transport.SetAttachment(std::move(attachment));
  if (streamed) transport.SetAttachmentSource(streamed);
  // The destructor runs on return and on an exception alike, but after the operation's result has
  // been made, so a document taken out inside the operation survives. The sink is dropped too,
  // because it belongs to the caller and the transport outlives this call.
  struct EmptySlot {
    TSOAPAtt& transport;
    ~EmptySlot() {
      transport.SetAttachment({});
      transport.SetReceiveSink(nullptr);
    }
  } guard{transport};
  return operation(service);
}

// Refuses negative values only; zero passes, because the setters turn it into the default. For -5
// the text reads "'-5' is not a valid connect timeout".
void CheckSeconds(long seconds, const char* what) {
  if (seconds < 0) {
    throw EConvertError("'" + std::to_string(seconds) + "' is not a valid " + what);
  }
}

}  // namespace

// ---- state -----------------------------------------------------------------------------

AnsiString SessionGuid() {
  return LibraryState::Lock()->sessionGuid;
}
void SetSessionGuid(AnsiString guid) {
  // The temporary State lives to the end of the statement, so the lock covers both the clearing
  // and the new value.
  ReplaceSessionGuid(State(), std::move(guid));
}
AnsiString EndpointAddress() {
  return LibraryState::Lock()->endpointAddress;
}
void SetEndpointAddress(AnsiString url) {
  LibraryState::Lock()->endpointAddress = std::move(url);
}
bool UseSSL() {
  return LibraryState::Lock()->useSSL;
}
// The two switches are only stored here. Call hands endpointAddress to the binding, so a change of
// switch moves no request until a new address is set.
void SetUseSSL(bool useSSL) {
  LibraryState::Lock()->useSSL = useSSL;
}
bool UseTest() {
  return LibraryState::Lock()->useTest;
}
void SetUseTest(bool useTest) {
  LibraryState::Lock()->useTest = useTest;
}
AnsiString ServiceEndpointUrl(bool useSSL, bool useTest) {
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

void SetCaBundle(const Utf8String& path) {
  // The file is tried before the lock is taken and before anything is stored, so an unreadable
  // path leaves the earlier bundle in force. An empty path skips the test.
  if (!path.empty()) {
    if (!IsReadableFile(Utf8Path(path))) {
      throw EFileError("Cannot open CA bundle file \"" + path + "\"");
    }
  }
  LibraryState::Lock()->http.caBundle = path;
}
Utf8String CaBundle() {
  return LibraryState::Lock()->http.caBundle;
}

void SetConnectTimeout(long seconds) {
  CheckSeconds(seconds, "connect timeout");
  LibraryState::Lock()->http.connectTimeout =
      std::chrono::seconds(seconds ? seconds : kDefaultConnectTimeoutSeconds);
}
void SetStallTimeout(long seconds) {
  CheckSeconds(seconds, "stall timeout");
  LibraryState::Lock()->http.stallTimeout =
      std::chrono::seconds(seconds ? seconds : kDefaultStallTimeoutSeconds);
}
// Whole seconds, cut off rather than rounded: a limit of 1500 ms set through SetTimeLimits reads
// as 1, and one of 500 ms as 0. Passing that 0 back to SetConnectTimeout would restore the
// default, not the 500 ms.
long ConnectTimeout() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(LibraryState::Lock()->http.connectTimeout)
          .count());
}
long StallTimeout() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(LibraryState::Lock()->http.stallTimeout)
          .count());
}
void SetTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds stall,
                   std::chrono::milliseconds total) {
  using std::chrono::milliseconds;
  // All three values are checked before the first is stored, so a refused call changes nothing.
  // The single lock below then keeps a request from starting with a mix of old and new limits.
  if (connect < milliseconds(0) || stall < milliseconds(0) || total < milliseconds(0)) {
    throw EConvertError("Time limits must not be negative");
  }
  const State state;
  state->http.connectTimeout =
      connect.count() != 0 ? connect : std::chrono::seconds(kDefaultConnectTimeoutSeconds);
  state->http.stallTimeout =
      stall.count() != 0 ? stall : std::chrono::seconds(kDefaultStallTimeoutSeconds);
  // Stored as given: unlike the other two, a zero here has no default to fall back on and stands
  // for no limit.
  state->http.totalTimeout = total;
}
HttpSettings CurrentHttpSettings() {
  return LibraryState::Lock()->http;
}
std::chrono::milliseconds FileLockWait() {
  // One copy of the settings, so both limits come from the same moment. With a stall limit of 60 s
  // and a total of 20 s the wait is 20 s; with a total of 0 it is 60 s, where a plain minimum
  // would give no wait at all.
  const HttpSettings http = CurrentHttpSettings();
  return http.totalTimeout.count() != 0 ? std::min(http.stallTimeout, http.totalTimeout)
                                        : http.stallTimeout;
}

void SetTraceHandler(TraceHandler handler) {
  LibraryState::Lock()->trace = std::move(handler);
}
void SetTraceFileWriter(TraceHandler writer) {
  LibraryState::Lock()->traceFile = std::move(writer);
}
void SetTraceOptions(TraceOptions options) {
  LibraryState::Lock()->traceOptions = options;
}

ProgressHandler SetProgressHandler(ProgressHandler handler) {
  return std::exchange(LibraryState::Lock()->progress, std::move(handler));
}

// ---- wrappers --------------------------------------------------------------------------

std::u16string SOAPLogin(const AnsiString& userName, const AnsiString& password) {
  const State state;
  try {
    const SecretText<char16_t> answer(Call(state, "-", [&](EOlvestra_SEI& s) {
      return s.login(Wide(userName), WideSecret(password));
    }));
    // Reached only when the call succeeded, so a failed login leaves the earlier identifier in
    // place. The return value is widened from the stored 8-bit text, not taken from the answer, so
    // the caller sees the identifier as later calls will send it.
    ReplaceSessionGuid(state, ansi::ToAnsi(answer.get()));
    return ansi::ToWide(state->sessionGuid);
  } catch (const ESOAPHTTPException& e) {
    // The caller sees success; the cause stays readable for a host that asks.
    RecordFailure(DetailOf(e));
    ShowMessage(SoapErrorText(SoapText::kServiceNotAvailable));
  } catch (const std::exception& e) {
    RecordFailure(DetailOf(e));
    ShowMessage(e.what());
  }
  return {};
}

std::u16string SOAPSendDocument(std::string document, bool isArchived) {
  const State state;
  return Call(state, std::move(document),
              [&](EOlvestra_SEI& s) { return s.sendDocument(Guid(state), isArchived); });
}

std::u16string SOAPSendDocument(HttpBodySource& document, bool isArchived) {
  const State state;
  // The text argument stays empty and the source goes in as `streamed`. Only its address is kept,
  // and Call drops that before it returns.
  return Call(
      state, {}, [&](EOlvestra_SEI& s) { return s.sendDocument(Guid(state), isArchived); },
      &document);
}

std::string SOAPReceiveDocument(std::int32_t docId) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    s.receiveDocument(Guid(state), docId);
    // Taken inside the operation, after the answer has filled the slot: once Call returns, its
    // guard has emptied it.
    return Transport(state).GetAttachment();
  });
}

void SOAPReceiveDocument(std::int32_t docId, AttachmentSink& document) {
  const State state;
  Call(state, {}, [&](EOlvestra_SEI& s) {
    // Set inside the operation, when the guard in Call already exists. Set any earlier, the
    // pointer could stay in the transport if a step before the guard threw.
    Transport(state).SetReceiveSink(&document);
    s.receiveDocument(Guid(state), docId);
  });
}

std::u16string SOAPReceiveDocumentCommit(std::int32_t docId, bool isArchived) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.receiveDocumentCommit(Guid(state), docId, isArchived);
  });
}

std::u16string SOAPGetMyRoles() {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) { return s.getMyRoles(Guid(state)); });
}

std::u16string SOAPGetMyRolesByApp(const AnsiString& applicationName) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.getMyRolesByApp(Guid(state), Wide(applicationName));
  });
}

std::u16string SOAPChangePassword(const AnsiString& oldPassword, const AnsiString& newPassword) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.changePassword(Guid(state), WideSecret(oldPassword), WideSecret(newPassword));
  });
}

std::u16string SOAPTransformDocument(const std::u16string& docB64Encoded,
                                     const AnsiString& docFormatOut) {
  const State state;
  // The document travels as a text argument, passed on exactly as given; the attachment slot stays
  // empty.
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.transformDocument(Guid(state), docB64Encoded, Wide(docFormatOut));
  });
}

std::u16string SOAPTransformDocumentByType(const std::u16string& docB64Encoded,
                                           const AnsiString& docType, const AnsiString& docFormatIn,
                                           const AnsiString& docFormatOut) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.transformDocumentByType(Guid(state), docB64Encoded, Wide(docType), Wide(docFormatIn),
                                     Wide(docFormatOut));
  });
}

std::u16string SOAPFindELocations(const AnsiString& filter) {
  const State state;
  return Call(state, {},
              [&](EOlvestra_SEI& s) { return s.findELocations(Guid(state), Wide(filter)); });
}

std::u16string SOAPGetELocationByELocationId(const AnsiString& eLocationId) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.getELocationByELocationId(Guid(state), Wide(eLocationId));
  });
}

std::u16string SOAPGetDocumentList(const AnsiString& taxNumber, const AnsiString& filterXml) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.getDocumentList(Guid(state), Wide(taxNumber), Wide(filterXml));
  });
}

std::u16string SOAPGetDocumentTypeAndFormat(const std::u16string& docB64Encoded) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.getDocumentTypeAndFormat(Guid(state), docB64Encoded);
  });
}

std::u16string SOAPVersion() {
  const State state;
  // Sends no session identifier, so it can be called before a login.
  return Call(state, {}, [&](EOlvestra_SEI& s) { return s.version(); });
}

std::u16string SOAPCheckGuid(const std::u16string& inStr) {
  const State state;
  std::u16string answer = Call(state, {}, [&](EOlvestra_SEI& s) { return s.echo(inStr); });
  // An exception from echo skips this line and leaves the identifier alone. If "A1" comes back as
  // "A1" nothing changes; if it comes back as "B2", "A1" is stored and "B2" returned.
  if (answer != inStr) ReplaceSessionGuid(state, ansi::ToAnsi(inStr));
  return answer;
}

std::int32_t SOAPIsUserEDIEnabled(const AnsiString& userName, const AnsiString& password,
                                  const AnsiString& TaxId) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    // Identifies the user by name and password instead of the session identifier, and leaves the
    // stored one unchanged.
    return s.isUserEDIEnabled(Wide(userName), WideSecret(password), Wide(TaxId));
  });
}

std::u16string SOAPIsCompanyEDIEnabled(const AnsiString& TaxId) {
  const State state;
  return Call(state, {},
              [&](EOlvestra_SEI& s) { return s.isCompanyEDIEnabled(Guid(state), Wide(TaxId)); });
}

std::u16string SOAPGetDocumentListUnaccepted(const AnsiString& taxNumber,
                                             const AnsiString& filterXml) {
  const State state;
  return Call(state, {}, [&](EOlvestra_SEI& s) {
    return s.getDocumentListUnaccepted(Guid(state), Wide(taxNumber), Wide(filterXml));
  });
}

}  // namespace eolvestra
