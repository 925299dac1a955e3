#include "Contract.h"

#include <array>

namespace eolvestra::sandbox {
namespace {

using enum ValueType;

constexpr Parameter kTransformDocument[] = {
    {"guid", Text}, {"docB64Encoded", Text}, {"docFormatOut", Text}};
// The document itself is no parameter here: the table marks sendDocument with Attachment::Request,
// so it travels beside the envelope.
constexpr Parameter kSendDocument[] = {{"guid", Text}, {"isArchived", Boolean}};
constexpr Parameter kChangePassword[] = {
    {"guid", Text}, {"oldPassword", Text}, {"newPassword", Text}};
// This call takes the user name and password in place of a guid. The capital T of TaxId differs
// from taxId in kIsCompanyEDIEnabled; sharing one spelling would change the contract of one of the
// two operations.
constexpr Parameter kIsUserEDIEnabled[] = {{"userName", Text}, {"password", Text}, {"TaxId", Text}};
// Shared by getDocumentListUnaccepted and getDocumentList, so a change here alters the request of
// both.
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
// No guid here, because login is the call that hands one out.
constexpr Parameter kLogin[] = {{"userName", Text}, {"password", Text}};
constexpr Parameter kGetPhysicalAddress[] = {{"guid", Text}, {"eLocation", Text}};

const std::array<Operation, 19> kOperations = {{
    {"transformDocument", kTransformDocument, Text, Attachment::None,
     "Transforms a base64 document into docFormatOut; returns it base64 encoded. The sandbox "
     "only passes a document through unchanged when it already has that format."},
    {"sendDocument", kSendDocument, Text, Attachment::Request,
     "Stores the document carried as the request's attachment (the part that the body's "
     "document element refers to with href=\"cid:...\", else the part beside the envelope) "
     "and returns its new number. A pack goes to the recipient its envelope names, any other "
     "document to the sender's own company."},
    {"changePassword", kChangePassword, Text, Attachment::None,
     "Replaces the logged-in user's password; returns OK."},
    {"isUserEDIEnabled", kIsUserEDIEnabled, Integer, Attachment::None,
     "1 when the user name and password are right and TaxId is the user's company, which may "
     "exchange documents electronically; else 0."},
    {"getDocumentListUnaccepted", kDocumentList, Text, Attachment::None,
     "Lists the documents the company received and has not confirmed, narrowed by filterXML."},
    {"getELocationByELocationId", kGetELocationByELocationId, Text, Attachment::None,
     "Describes one e-location with its physical address."},
    {"getMyRolesByApp", kGetMyRolesByApp, Text, Attachment::None,
     "Lists the logged-in user's roles in one application (all applications when empty)."},
    {"version", {}, Text, Attachment::None, "Names the service and its version."},
    {"receiveDocument", kReceiveDocument, Text, Attachment::Answer,
     "Returns the document as the answer's attachment; the body only refers to it, with "
     "href=\"cid:...\" on its document element."},
    {"echo", kEcho, Text, Attachment::None, "Returns s unchanged."},
    {"getDocumentTypeAndFormat", kGetDocumentTypeAndFormat, Text, Attachment::None,
     "Recognises the type and format of a base64 document."},
    {"getDocumentList", kDocumentList, Text, Attachment::None,
     "Lists the documents the company sent or received, narrowed by filterXML."},
    {"findELocations", kFindELocations, Text, Attachment::None,
     "Lists the companies whose e-location, name or town contains the filter."},
    {"transformDocumentByType", kTransformDocumentByType, Text, Attachment::None,
     "Transforms a base64 document of docType from docFormatIn into docFormatOut; returns it "
     "base64 encoded. The sandbox only passes a document through unchanged when the formats "
     "are the same."},
    {"receiveDocumentCommit", kReceiveDocumentCommit, Text, Attachment::None,
     "Confirms the receipt of a document (its recipient only); returns OK."},
    {"getMyRoles", kGuidOnly, Text, Attachment::None,
     "Lists the logged-in user's roles in every application."},
    {"isCompanyEDIEnabled", kIsCompanyEDIEnabled, Text, Attachment::None,
     "true when the company may exchange documents electronically, else false."},
    {"login", kLogin, Text, Attachment::None,
     "Checks the user name and password; returns a new session identifier for the guid of "
     "later calls."},
    {"getPhysicalAddress", kGetPhysicalAddress, Text, Attachment::None,
     "The physical address of an e-location."},
}};

}  // namespace

// The span views the static table; nothing is copied.
std::span<const Operation> Operations() {
  return kOperations;
}

// Scans the table from the top and returns the address of the first match, so names must be unique
// for every row to be reachable. The comparison is byte for byte: "sendDocument" is found,
// "senddocument" gives null, and callers have to test for that as CheckedOperation does.
const Operation* FindOperation(std::string_view name) {
  for (const Operation& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace eolvestra::sandbox
