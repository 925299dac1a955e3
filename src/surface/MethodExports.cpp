// The exported method functions; each goes through the interface description.
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "surface/Boundary.h"

using eolvestra::CallMethod;
using eolvestra::ObjectKind;

extern "C" {

int32_t eOlvestraFunc_login(eOlvestraFunc* obj, const char16_t* userName, const char16_t* password,
                            char16_t** GUID) {
  return CallMethod(obj, ObjectKind::Func, 201, {userName, password, GUID});
}

int32_t eOlvestraFunc_sendDocument(eOlvestraFunc* obj, const char16_t* document,
                                   const char16_t* isArchived, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 202, {document, isArchived, Result});
}

int32_t eOlvestraFunc_sendDocumentFN(eOlvestraFunc* obj, const char16_t* documentFN,
                                     const char16_t* isArchived, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 203, {documentFN, isArchived, Result});
}

int32_t eOlvestraFunc_receiveDocumentFN(eOlvestraFunc* obj, int32_t docId,
                                        const char16_t* documentFN) {
  return CallMethod(obj, ObjectKind::Func, 204, {docId, documentFN});
}

int32_t eOlvestraFunc_changePassword(eOlvestraFunc* obj, const char16_t* oldPassword,
                                     const char16_t* newPassword) {
  return CallMethod(obj, ObjectKind::Func, 205, {oldPassword, newPassword});
}

int32_t eOlvestraFunc_receiveDocumentCommit(eOlvestraFunc* obj, int32_t docId, int16_t isArchived) {
  return CallMethod(obj, ObjectKind::Func, 206, {docId, isArchived});
}

int32_t eOlvestraFunc_getMyRoles(eOlvestraFunc* obj, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 207, {Result});
}

int32_t eOlvestraFunc_getMyRolesByApp(eOlvestraFunc* obj, const char16_t* applicationName,
                                      char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 208, {applicationName, Result});
}

int32_t eOlvestraFunc_transformDocument(eOlvestraFunc* obj, const char16_t* docB64Encoded,
                                        const char16_t* docFormatOut, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 209, {docB64Encoded, docFormatOut, Result});
}

int32_t eOlvestraFunc_transformDocumentByType(eOlvestraFunc* obj, const char16_t* docB64Encoded,
                                              const char16_t* docType, const char16_t* docFormatIn,
                                              const char16_t* docFormatOut, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 210,
                    {docB64Encoded, docType, docFormatIn, docFormatOut, Result});
}

int32_t eOlvestraFunc_findELocations(eOlvestraFunc* obj, const char16_t* filter,
                                     char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 211, {filter, Result});
}

int32_t eOlvestraFunc_getELocationByELocationId(eOlvestraFunc* obj, const char16_t* eLocationId,
                                                char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 212, {eLocationId, Result});
}

int32_t eOlvestraFunc_getDocumentList(eOlvestraFunc* obj, const char16_t* taxNumber,
                                      const char16_t* filterXml, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 213, {taxNumber, filterXml, Result});
}

int32_t eOlvestraFunc_getDocumentTypeAndFormat(eOlvestraFunc* obj, const char16_t* docB64Encoded,
                                               char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 214, {docB64Encoded, Result});
}

int32_t eOlvestraFunc_version(eOlvestraFunc* obj, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 215, {Result});
}

int32_t eOlvestraFunc_checkGUID(eOlvestraFunc* obj, const char16_t* inStr, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 217, {inStr, Result});
}

int32_t eOlvestraFunc_zakodiraj(eOlvestraFunc* obj, const char16_t* inText,
                                const char16_t* inPassword, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 218, {inText, inPassword, Result});
}

int32_t eOlvestraFunc_odkodiraj(eOlvestraFunc* obj, const char16_t* inText,
                                const char16_t* inPassword, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 219, {inText, inPassword, Result});
}

int32_t eOlvestraFunc_isUserEDIEnabled(eOlvestraFunc* obj, const char16_t* userName,
                                       const char16_t* password, const char16_t* TaxId,
                                       int32_t* Result) {
  return CallMethod(obj, ObjectKind::Func, 220, {userName, password, TaxId, Result});
}

int32_t eOlvestraFunc_isCompanyEDIEnabled(eOlvestraFunc* obj, const char16_t* TaxId,
                                          char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 221, {TaxId, Result});
}

int32_t eOlvestraFunc_getDocumentListUnaccepted(eOlvestraFunc* obj, const char16_t* taxNumber,
                                                const char16_t* filterXml, char16_t** Result) {
  return CallMethod(obj, ObjectKind::Func, 222, {taxNumber, filterXml, Result});
}

int32_t eOlvestraFunc_useSSL(eOlvestraFunc* obj, const char16_t* isSecure) {
  return CallMethod(obj, ObjectKind::Func, 223, {isSecure});
}

int32_t eOlvestraFunc_useTest(eOlvestraFunc* obj, const char16_t* isTestEnv) {
  return CallMethod(obj, ObjectKind::Func, 224, {isTestEnv});
}

int32_t eOlvestraPack_setPackFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 201, {packFN});
}

int32_t eOlvestraPack_setHalcomPackFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 202, {packFN});
}

int32_t eOlvestraPack_getPackFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 203, {packFN});
}

int32_t eOlvestraPack_getHalcomPackFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 204, {packFN});
}

int32_t eOlvestraPack_addDocumentFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 205, {packFN});
}

int32_t eOlvestraPack_addAttachmentFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 206, {packFN});
}

int32_t eOlvestraPack_setEnvelopeFN(eOlvestraPack* obj, const char16_t* EnvelopeFN) {
  return CallMethod(obj, ObjectKind::Pack, 207, {EnvelopeFN});
}

int32_t eOlvestraPack_setHalcomEnvelopeFN(eOlvestraPack* obj, const char16_t* EnvelopeFN,
                                          const char16_t* GUID, const char16_t* IssuerTaxPrefix,
                                          const char16_t* RecipientTaxPrefix) {
  return CallMethod(obj, ObjectKind::Pack, 208,
                    {EnvelopeFN, GUID, IssuerTaxPrefix, RecipientTaxPrefix});
}

int32_t eOlvestraPack_setHalcomEnvelopeIclFN(eOlvestraPack* obj, const char16_t* EnvelopeFN,
                                             const char16_t* GUID, const char16_t* IssuerTaxPrefix,
                                             const char16_t* RecipientTaxPrefix) {
  return CallMethod(obj, ObjectKind::Pack, 209,
                    {EnvelopeFN, GUID, IssuerTaxPrefix, RecipientTaxPrefix});
}

int32_t eOlvestraPack_getHalcomIclPackFN(eOlvestraPack* obj, const char16_t* packFN) {
  return CallMethod(obj, ObjectKind::Pack, 210, {packFN});
}

}  // extern "C"
