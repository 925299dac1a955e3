/*
 * Turns the service's operations into calls on a SOAP client and builds the addresses that client
 * is given. An operation lists its arguments as Arg entries, Params copies them and marks the
 * secret ones, and the client sends them; the copies marked secret are cleared whether the call
 * returns or throws. Host overrides sit in LibraryState, and the URL builders read them anew on
 * each call, with the build settings as fallback. An override therefore has to be set before
 * BindService or EndpointUrl to count for the address they produce.
 */
#include "service/EOlvestra.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <variant>
#include <vector>

#include "BuildSettings.h"
#include "platform/base/Errors.h"
#include "platform/os/SecureZero.h"
#include "service/LibraryState.h"

namespace eolvestra {
namespace {

// The cast matters: isalnum is undefined for a negative char, which an octet above 0x7F can be.
// Leaving out '/', '@', '?' and ':' is what keeps a host from changing the rest of the URL.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool IsPort(std::string_view port) {
  unsigned value = 0;
  // from_chars takes no sign or leading space, and the ptr test refuses trailing text: "80a" stops
  // at 'a', "+80" fails at once. "65536" parses but fails the range, and a number too large for
  // unsigned sets ec.
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return !port.empty() && ec == std::errc() && ptr == port.data() + port.size() && value >= 1 &&
         value <= 65535;
}

// "host", "host:port", "[v6]" or "[v6]:port"; nothing that could add a path, user or query.
bool IsHost(std::string_view text) {
  std::string_view name = text;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    // For "[]" the bracket closes at 1, so close < 2 refuses an empty address.
    if (close == std::string_view::npos || close < 2) return false;
    std::string_view inner = text.substr(1, close - 1);
    // A zone suffix such as "%eth0" fails here, since '%' is not a hex digit.
    if (!std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        }))
      return false;
    // For "[::1]:8080" close is 4 and rest is ":8080", giving port "8080". "[::1]:" has a port
    // that is empty, which IsPort refuses.
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    hasPort = !rest.empty();
    port = hasPort ? rest.substr(1) : rest;
    return !hasPort || IsPort(port);
  }
  // The split is at the first colon, so an IPv6 address without brackets fails: "::1" leaves an
  // empty name. "a:1:2" leaves port "1:2", which IsPort refuses.
  if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
  }
  return !name.empty() && std::all_of(name.begin(), name.end(), IsHostChar) &&
         (!hasPort || IsPort(port));
}

// An empty host passes because it stands for "no override".
void CheckHost(const std::string& host) {
  if (!host.empty() && !IsHost(host)) {
    throw EConvertError("'" + host + "' is not a valid host name");
  }
}

// A parameter as an operation names it; its text is not copied until the call's own list.
struct Arg {
  // Keeps only the address of the text, so the text must live until Params has copied it.
  Arg(const char* n, const std::u16string& text) : name(n), value(&text) {}
  Arg(const char* n, std::int32_t number) : name(n), value(number) {}
  Arg(const char* n, bool flag) : name(n), value(flag) {}
  const char* name;
  std::variant<const std::u16string*, std::int32_t, bool> value;
};

// The parameters of one call. Secrets (the passwords and the session identifier, which echo
// carries as `s`) are masked in a trace unless asked for, and cleared when the call is done.
class Params {
 public:
  Params(const std::string& operation, std::initializer_list<Arg> args) {
    // With room for all parameters up front, the vector never reallocates while it fills, so no
    // secret already copied is moved out of storage the destructor will not reach.
    params_.reserve(args.size());
    for (const Arg& arg : args) {
      SoapParam& param = params_.emplace_back();
      param.name = arg.name;
      if (const auto* text = std::get_if<const std::u16string*>(&arg.value)) {
        param.value = **text;
      } else if (const auto* number = std::get_if<std::int32_t>(&arg.value)) {
        param.value = *number;
      } else {
        param.value = std::get<bool>(arg.value);
      }
      const std::string& n = param.name;
      // Secrets are recognised by exact, case-sensitive name. A new or renamed secret parameter
      // must be added here, or it is neither masked nor cleared.
      param.secret = n == "guid" || n == "password" || n == "oldPassword" || n == "newPassword" ||
                     (operation == "echo" && n == "s");
    }
  }
  ~Params() {
    for (SoapParam& param : params_) {
      // Clears only the copy held here; the caller's own text is left as it was. Numbers and flags
      // are passed over.
      if (auto* text = std::get_if<std::u16string>(&param.value); text && param.secret) {
        ClearSecret(*text);
      }
    }
  }
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;
  const std::vector<SoapParam>& get() const { return params_; }

 private:
  std::vector<SoapParam> params_;
};

std::u16string Call(THTTPRIO& client, const std::string& operation,
                    std::initializer_list<Arg> args) {
  // Named rather than temporary so that it spans the whole call; its destructor runs after the
  // result is made, and also when InvokeText throws.
  const Params params(operation, args);
  return client.InvokeText(operation, params.get(), operation == "login" || operation == "echo");
}

}  // namespace

const SoapInterfaceRegistration& EOlvestraRegistration() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for clients made later.
  static const SoapInterfaceRegistration registration{settings::kServiceNamespace,
                                                      "%operationName%"};
  return registration;
}

void SetServiceHostOverrides(const std::string& productionHost, const std::string& testHost) {
  // Both hosts are checked before either is stored, so an invalid test host does not leave a new
  // production host behind.
  CheckHost(productionHost);
  CheckHost(testHost);
  const LibraryState::Locked state;
  state->productionHost = productionHost;
  state->testHost = testHost;
}

std::string CurrentProductionHost() {
  const LibraryState::Locked state;
  // The result is a copy made before `state` is destroyed, so the caller holds no reference into
  // the shared state.
  return state->productionHost.empty() ? settings::kProductionHost : state->productionHost;
}

std::string CurrentTestHost() {
  const LibraryState::Locked state;
  return state->testHost.empty() ? settings::kTestHost : state->testHost;
}

AnsiString EndpointUrl(bool useSSL, bool useTest) {
  std::string scheme = useSSL ? "https://" : "http://";
  return useTest ? scheme + CurrentTestHost() + kTestPath
                 : scheme + CurrentProductionHost() + kProductionPath;
}

// The same address as EndpointUrl(false, true): the test host over plain HTTP, not the production
// one.
AnsiString DefaultServiceUrl() {
  return "http://" + CurrentTestHost() + kTestPath;
}
AnsiString DefaultWsdlUrl() {
  return "http://" + CurrentTestHost() + kWsdlPath;
}

// Without a Client, a new one is made from the registration and its ownership moves into the
// result. A given Client stays the caller's to own, but its URL is overwritten, with the default
// when Address is empty. WSDL mode is refused before the Client is touched.
EOlvestra_SEI BindService(bool UseWsdl, const AnsiString& Address, THTTPRIO* Client) {
  if (UseWsdl) throw ESOAPHTTPException("WSDL mode is not supported");
  AnsiString address = Address.empty() ? DefaultServiceUrl() : Address;
  if (!Client) {
    auto owned = std::make_unique<THTTPRIO>(EOlvestraRegistration());
    owned->SetURL(address);
    return EOlvestra_SEI(std::move(owned));
  }
  Client->SetURL(address);
  return EOlvestra_SEI(*Client);
}

// ---- the operations ---------------------------------------------------------------------

using Text = EOlvestra_SEI::Text;

Text EOlvestra_SEI::transformDocument(const Text& guid, const Text& docB64Encoded,
                                      const Text& docFormatOut) {
  return Call(*client_, "transformDocument",
              {{"guid", guid}, {"docB64Encoded", docB64Encoded}, {"docFormatOut", docFormatOut}});
}
Text EOlvestra_SEI::sendDocument(const Text& guid, bool isArchived) {
  return Call(*client_, "sendDocument", {{"guid", guid}, {"isArchived", isArchived}});
}
// All three parameters are secret by name, so these literals must keep matching the list in
// Params.
Text EOlvestra_SEI::changePassword(const Text& guid, const Text& oldPassword,
                                   const Text& newPassword) {
  return Call(*client_, "changePassword",
              {{"guid", guid}, {"oldPassword", oldPassword}, {"newPassword", newPassword}});
}
std::int32_t EOlvestra_SEI::isUserEDIEnabled(const Text& userName, const Text& password,
                                             const Text& TaxId) {
  // Bypasses Call because the answer is an integer, but still goes through Params so the password
  // is masked and cleared. The braced list is gone after this statement; by then Params holds its
  // own copies.
  const Params params("isUserEDIEnabled",
                      {{"userName", userName}, {"password", password}, {"TaxId", TaxId}});
  return client_->InvokeInteger("isUserEDIEnabled", params.get());
}
Text EOlvestra_SEI::getDocumentListUnaccepted(const Text& guid, const Text& taxNumber,
                                              const Text& filterXML) {
  return Call(*client_, "getDocumentListUnaccepted",
              {{"guid", guid}, {"taxNumber", taxNumber}, {"filterXML", filterXML}});
}
Text EOlvestra_SEI::getELocationByELocationId(const Text& guid, const Text& eLocationId) {
  return Call(*client_, "getELocationByELocationId",
              {{"guid", guid}, {"eLocationId", eLocationId}});
}
Text EOlvestra_SEI::getMyRolesByApp(const Text& guid, const Text& applicationName) {
  return Call(*client_, "getMyRolesByApp", {{"guid", guid}, {"applicationName", applicationName}});
}
// The empty list gives a call with no parameters.
Text EOlvestra_SEI::version() {
  return Call(*client_, "version", {});
}
Text EOlvestra_SEI::receiveDocument(const Text& guid, std::int32_t docid) {
  return Call(*client_, "receiveDocument", {{"guid", guid}, {"docid", docid}});
}
// The parameter `s` is secret only together with the operation name "echo", which Params and Call
// both compare, so the literal must stay the same in all three places.
Text EOlvestra_SEI::echo(const Text& s) {
  return Call(*client_, "echo", {{"s", s}});
}
Text EOlvestra_SEI::getDocumentTypeAndFormat(const Text& guid, const Text& docB64Encoded) {
  return Call(*client_, "getDocumentTypeAndFormat",
              {{"guid", guid}, {"docB64Encoded", docB64Encoded}});
}
Text EOlvestra_SEI::getDocumentList(const Text& guid, const Text& taxNumber,
                                    const Text& filterXML) {
  return Call(*client_, "getDocumentList",
              {{"guid", guid}, {"taxNumber", taxNumber}, {"filterXML", filterXML}});
}
Text EOlvestra_SEI::findELocations(const Text& guid, const Text& filter) {
  return Call(*client_, "findELocations", {{"guid", guid}, {"filter", filter}});
}
Text EOlvestra_SEI::transformDocumentByType(const Text& guid, const Text& docB64Encoded,
                                            const Text& docType, const Text& docFormatIn,
                                            const Text& docFormatOut) {
  return Call(*client_, "transformDocumentByType",
              {{"guid", guid},
               {"docB64Encoded", docB64Encoded},
               {"docType", docType},
               {"docFormatIn", docFormatIn},
               {"docFormatOut", docFormatOut}});
}
Text EOlvestra_SEI::receiveDocumentCommit(const Text& guid, std::int32_t docid, bool isArchived) {
  return Call(*client_, "receiveDocumentCommit",
              {{"guid", guid}, {"docid", docid}, {"isArchived", isArchived}});
}
Text EOlvestra_SEI::getMyRoles(const Text& guid) {
  return Call(*client_, "getMyRoles", {{"guid", guid}});
}
Text EOlvestra_SEI::isCompanyEDIEnabled(const Text& guid, const Text& taxId) {
  return Call(*client_, "isCompanyEDIEnabled", {{"guid", guid}, {"taxId", taxId}});
}
// Only the password is treated as secret; userName stays readable in a trace. Call also passes
// true as InvokeText's last argument for this operation, as it does for echo.
Text EOlvestra_SEI::login(const Text& userName, const Text& password) {
  return Call(*client_, "login", {{"userName", userName}, {"password", password}});
}
Text EOlvestra_SEI::getPhysicalAddress(const Text& guid, const Text& eLocation) {
  return Call(*client_, "getPhysicalAddress", {{"guid", guid}, {"eLocation", eLocation}});
}

}  // namespace eolvestra
