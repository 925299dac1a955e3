#include "Contract.h"

#include <array>

namespace eolvestra::sandbox {
namespace {

using enum ValueType;

constexpr Parameter kTransformDocument[] = {
    {"guid", Text}, {"docB64Encoded", Text}, {"docFormatOut", Text}};
constexpr Parameter kSendDocument[] = {{"guid", Text}, {"isArchived", Boolean}};
constexpr Parameter kChangePassword[] = {
    {"guid", Text}, {"oldPassword", Text}, {"newPassword", Text}};
constexpr Parameter kIsUserEDIEnabled[] = {{"userName", Text}, {"password", Text}, {"TaxId", Text}};
constexpr Parameter kDocumentList[] = {{"guid", Text}, {"taxNumber", Text}, {"filterXML", Text}};
constexpr Parameter kGetELocationByELocationId[] = {{"guid", Text}, {"eLocationId", Text}};
constexpr Parameter kGetMyRolesByApp[] = {{"guid", Text}, {"applicationName", Text}};
constexpr Parameter kReceiveDocument[] = {{"guid", Text}, {"docid", Integer}};
constexpr Parameter kEcho[] = {{"s", Text}};
constexpr Parameter kGetDocumentTypeAndFormat[] = {{"guid", Text}, {"docB64Encoded", Text}};
constexpr Parameter kFindELocations[] = {{"guid", Text}, {"filter", Text}};
constexpr Parameter kTransformDocumentByType[] = {{"guid", Text},
                                                  {"docB64Encoded", Text},
                                                  {"docType", Text},
                                                  {"docFormatIn", Text},
                                                  {"docFormatOut", Text}};
constexpr Parameter kReceiveDocumentCommit[] = {
    {"guid", Text}, {"docid", Integer}, {"isArchived", Boolean}};
constexpr Parameter kGuidOnly[] = {{"guid", Text}};
constexpr Parameter kIsCompanyEDIEnabled[] = {{"guid", Text}, {"taxId", Text}};
constexpr Parameter kLogin[] = {{"userName", Text}, {"password", Text}};
constexpr Parameter kGetPhysicalAddress[] = {{"guid", Text}, {"eLocation", Text}};

const std::array<Operation, 19> kOperations = {{
    {"transformDocument", kTransformDocument, Text},
    {"sendDocument", kSendDocument, Text},
    {"changePassword", kChangePassword, Text},
    {"isUserEDIEnabled", kIsUserEDIEnabled, Integer},
    {"getDocumentListUnaccepted", kDocumentList, Text},
    {"getELocationByELocationId", kGetELocationByELocationId, Text},
    {"getMyRolesByApp", kGetMyRolesByApp, Text},
    {"version", {}, Text},
    {"receiveDocument", kReceiveDocument, Text},
    {"echo", kEcho, Text},
    {"getDocumentTypeAndFormat", kGetDocumentTypeAndFormat, Text},
    {"getDocumentList", kDocumentList, Text},
    {"findELocations", kFindELocations, Text},
    {"transformDocumentByType", kTransformDocumentByType, Text},
    {"receiveDocumentCommit", kReceiveDocumentCommit, Text},
    {"getMyRoles", kGuidOnly, Text},
    {"isCompanyEDIEnabled", kIsCompanyEDIEnabled, Text},
    {"login", kLogin, Text},
    {"getPhysicalAddress", kGetPhysicalAddress, Text},
}};

}  // namespace

std::span<const Operation> Operations() {
  return kOperations;
}

const Operation* FindOperation(std::string_view name) {
  for (const Operation& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace eolvestra::sandbox
