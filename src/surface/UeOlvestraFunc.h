#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/AutoObject.h"
#include "platform/base/TextEncoding.h"
#include "surface/MethodGuard.h"

namespace eolvestra {

// The boolean text rule of the function object: a number in the C locale's format (non-zero
// is true), else "True" / "False" in any letter case; anything else raises EConvertError
// "'<text>' is not a valid boolean value".
bool StrToBool(AnsiStringView ansi);

// Picks EndpointAddress from the two switches.
void SelectEndpoint();

// The service client object. Its state is library-wide (see USOAPFunctions); it owns only
// the text of its latest failure. Outputs are assigned only after the work succeeded.
class TeOlvestraFunc : public TAutoObject {
 public:
  TeOlvestraFunc() : TAutoObject(ObjectKind::Func) {}

  void login(const std::u16string& userName, const std::u16string& password, std::u16string& GUID);
  void sendDocument(const std::u16string& document, const std::u16string& isArchived,
                    std::u16string& Result);
  void sendDocumentFN(const std::u16string& documentFN, const std::u16string& isArchived,
                      std::u16string& Result);
  void receiveDocumentFN(std::int32_t docId, const std::u16string& documentFN);
  void changePassword(const std::u16string& oldPassword, const std::u16string& newPassword);
  void receiveDocumentCommit(std::int32_t docId, std::int16_t isArchived);
  void getMyRoles(std::u16string& Result);
  void getMyRolesByApp(const std::u16string& applicationName, std::u16string& Result);
  void transformDocument(const std::u16string& docB64Encoded, const std::u16string& docFormatOut,
                         std::u16string& Result);
  void transformDocumentByType(const std::u16string& docB64Encoded, const std::u16string& docType,
                               const std::u16string& docFormatIn,
                               const std::u16string& docFormatOut, std::u16string& Result);
  void findELocations(const std::u16string& filter, std::u16string& Result);
  void getELocationByELocationId(const std::u16string& eLocationId, std::u16string& Result);
  void getDocumentList(const std::u16string& taxNumber, const std::u16string& filterXml,
                       std::u16string& Result);
  void getDocumentTypeAndFormat(const std::u16string& docB64Encoded, std::u16string& Result);
  void version(std::u16string& Result);
  void checkGUID(const std::u16string& inStr, std::u16string& Result);
  void zakodiraj(const std::u16string& inText, const std::u16string& inPassword,
                 std::u16string& Result);
  void odkodiraj(const std::u16string& inText, const std::u16string& inPassword,
                 std::u16string& Result);
  void isUserEDIEnabled(const std::u16string& userName, const std::u16string& password,
                        const std::u16string& TaxId, std::int32_t& Result);
  void isCompanyEDIEnabled(const std::u16string& TaxId, std::u16string& Result);
  void getDocumentListUnaccepted(const std::u16string& taxNumber, const std::u16string& filterXml,
                                 std::u16string& Result);
  void useSSL(const std::u16string& isSecure);
  void useTest(const std::u16string& isTestEnv);

  const Utf8String& LastError() const { return guard_.LastError(); }

 private:
  MethodGuard guard_;
};

}  // namespace eolvestra
