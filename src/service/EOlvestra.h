#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/soap/SoapClient.h"

// The service contract as the client sees it, its endpoints and its binding.
namespace eolvestra {

inline constexpr const char* kProductionPath = "/EOlvestra";
inline constexpr const char* kTestPath = "/quveolvestra/services/EOlvestra";
inline constexpr const char* kWsdlPath = "/quveolvestra/services/EOlvestra/wsdl/EOlvestra.wsdl";

// How the service interface is registered with the SOAP client: the service namespace,
// "%operationName%" as the SOAPAction, document style.
const SoapInterfaceRegistration& EOlvestraRegistration();

// Service hosts ("host" or "host:port", ASCII): the build's, unless overridden at run time.
// An empty text restores the build's host; a text that is not a host throws EConvertError.
void SetServiceHostOverrides(const std::string& productionHost, const std::string& testHost);
std::string CurrentProductionHost();
std::string CurrentTestHost();

// The endpoint for the two switches, and BindService's two defaults (test host, http).
AnsiString EndpointUrl(bool useSSL, bool useTest);
AnsiString DefaultServiceUrl();
AnsiString DefaultWsdlUrl();

// The service interface, bound to a SOAP client object.
class EOlvestra_SEI {
 public:
  explicit EOlvestra_SEI(THTTPRIO& client) : client_(&client) {}
  explicit EOlvestra_SEI(std::unique_ptr<THTTPRIO> owned)
      : owned_(std::move(owned)), client_(owned_.get()) {}

  using Text = std::u16string;
  Text transformDocument(const Text& guid, const Text& docB64Encoded, const Text& docFormatOut);
  Text sendDocument(const Text& guid, bool isArchived);
  Text changePassword(const Text& guid, const Text& oldPassword, const Text& newPassword);
  std::int32_t isUserEDIEnabled(const Text& userName, const Text& password, const Text& TaxId);
  Text getDocumentListUnaccepted(const Text& guid, const Text& taxNumber, const Text& filterXML);
  Text getELocationByELocationId(const Text& guid, const Text& eLocationId);
  Text getMyRolesByApp(const Text& guid, const Text& applicationName);
  Text version();
  Text receiveDocument(const Text& guid, std::int32_t docid);
  Text echo(const Text& s);
  Text getDocumentTypeAndFormat(const Text& guid, const Text& docB64Encoded);
  Text getDocumentList(const Text& guid, const Text& taxNumber, const Text& filterXML);
  Text findELocations(const Text& guid, const Text& filter);
  Text transformDocumentByType(const Text& guid, const Text& docB64Encoded, const Text& docType,
                               const Text& docFormatIn, const Text& docFormatOut);
  Text receiveDocumentCommit(const Text& guid, std::int32_t docid, bool isArchived);
  Text getMyRoles(const Text& guid);
  Text isCompanyEDIEnabled(const Text& guid, const Text& taxId);
  Text login(const Text& userName, const Text& password);
  Text getPhysicalAddress(const Text& guid, const Text& eLocation);

 private:
  std::unique_ptr<THTTPRIO> owned_;
  THTTPRIO* client_;
};

// Points the client at Address (the default for an empty one) and returns the interface
// bound to it; a null client gets a new one owned by the interface. WSDL mode is not
// supported by this runtime and throws ESOAPHTTPException.
EOlvestra_SEI BindService(bool UseWsdl, const AnsiString& Address, THTTPRIO* Client);

}  // namespace eolvestra
