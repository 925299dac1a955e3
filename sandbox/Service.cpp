/*
 * Answers the sandbox's SOAP operations from the store. Handle finds the operation in kRoutes and
 * runs its handler, which reads parameters from the call, works on the store and returns plain
 * text, an XML fragment or an attached document. Handlers other than Login, IsUserEDIEnabled,
 * Version and Echo first pass through Session, directly or by a helper, so the guid from Login
 * must come with those calls. The caller's mistakes become client faults; a broken state of the
 * sandbox becomes a server fault.
 */
#include "Service.h"

#include <cctype>
#include <limits>

#include "Crypto.h"
#include "DocumentKind.h"
#include "ELocation.h"
#include "platform/base/AsciiText.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox {
namespace {

using ascii::EqualsIgnoringCase;
using ascii::Trim;

// The leading space lets calls be chained right after a tag name. The value is escaped but the
// name is not, so the name must be valid XML as it stands.
std::string Attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + XmlEscape(value, true) + "\"";
}

std::string Element(std::string_view name, std::string_view text) {
  std::string n(name);
  return "<" + n + ">" + XmlEscape(text) + "</" + n + ">";
}

const char* YesNo(bool value) {
  return value ? "true" : "false";
}

std::string DocumentNotFound(int64_t id) {
  return "Document " + std::to_string(id) + " not found";
}

std::string DocumentListXml(const std::string& eLocation, const std::vector<DocumentInfo>& list) {
  std::string xml = "<documents" + Attr("eLocation", eLocation) +
                    Attr("count", std::to_string(list.size())) + ">";
  for (const DocumentInfo& d : list) {
    xml += "<document" + Attr("id", std::to_string(d.id)) + Attr("sender", d.sender) +
           Attr("recipient", d.recipient) + Attr("docType", d.docType) +
           Attr("docFormat", d.docFormat) + Attr("size", std::to_string(d.size)) +
           Attr("received", d.receivedAt) + Attr("archived", YesNo(d.archived)) +
           Attr("accepted", YesNo(d.accepted)) + "/>";
  }
  return xml + "</documents>";
}

std::string PhysicalAddressXml(const Company& c) {
  return "<physical-address>" + Element("name", c.name) + Element("address", c.address) +
         Element("po_code", c.poCode) + Element("po", c.po) + Element("country", c.country) +
         "</physical-address>";
}

std::string ELocationAttrs(const Company& c) {
  return Attr("id", c.eLocation) + Attr("taxNumber", TaxNumberOf(c.eLocation)) +
         Attr("name", c.name) + Attr("ediEnabled", YesNo(c.ediEnabled));
}

// Checks the shape, not the calendar: "2024-02-31" passes and "2024-2-3" fails on its length. The
// length test comes first because the indexes go up to 9.
bool IsIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A blank filter is valid and leaves the fields as constructed. The root element's name is not
// checked, and when an element is repeated the last one wins.
DocumentFilter ParseFilter(std::string_view text) {
  DocumentFilter filter;
  if (Trim(text).empty()) return filter;
  xml::Document doc;
  try {
    doc = xml::Document::Parse(text);
  } catch (const Error& e) {
    std::string reason = e.what();
    ThrowClientFault("filterXML is not well-formed XML: " + reason.substr(0, reason.find('\n')));
  }
  for (xml::Node n = doc.Root().FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() != xml::NodeKind::Element) continue;
    std::string name = n.LocalName();
    std::string value;
    try {
      value = std::string(Trim(n.Text()));
    } catch (const Error&) {
      ThrowClientFault("filterXML element '" + name + "' must hold text");
    }
    // An empty date element fails here too, as its value is not 10 characters long.
    if ((name == "dateFrom" || name == "dateTo") && !IsIsoDate(value)) {
      ThrowClientFault("filterXML " + name + " must be a date written YYYY-MM-DD, not '" + value +
                       "'");
    }
    if (name == "docType") {
      filter.docType = value;
    } else if (name == "docFormat") {
      filter.docFormat = value;
    } else if (name == "dateFrom") {
      filter.dateFrom = value;
    } else if (name == "dateTo") {
      filter.dateTo = value;
    } else {
      // Ignoring a misspelt criterion would return a list that is not narrowed by it, without a
      // word.
      ThrowClientFault("Unknown element '" + name +
                       "' in filterXML; known are docType, docFormat, dateFrom and dateTo");
    }
  }
  return filter;
}

std::string DecodeDocument(const SoapCall& call) {
  std::string text = call.Text("docB64Encoded");
  if (Trim(text).empty()) ThrowClientFault("docB64Encoded is empty");
  std::optional<std::string> octets = Base64Decode(text);
  if (!octets) ThrowClientFault("docB64Encoded is not valid base64");
  return *octets;
}

// The strict form, for operations that need a known kind. SendDocument calls RecogniseDocument
// itself and stores an unrecognised document as "Unknown" and "BIN".
DocumentKind Recognised(std::string_view octets) {
  std::optional<DocumentKind> kind = RecogniseDocument(octets);
  if (!kind) {
    ThrowClientFault(
        "The document's type and format are not recognised (known: packs and "
        "other zip archives, XML, PDF)");
  }
  return *kind;
}

std::string RequiredFormat(const SoapCall& call, std::string_view name) {
  std::string format(Trim(call.Text(name)));
  if (format.empty()) ThrowClientFault(std::string(name) + " is empty");
  return format;
}

}  // namespace

// Names are matched exactly, letter case included, and differ from one another, so the order of
// the rows has no effect on the result. A new handler needs a row here, or Handle answers with its
// server fault.
const Service::Route Service::kRoutes[] = {
    {"transformDocument", &Service::TransformDocument},
    {"sendDocument", &Service::SendDocument},
    {"changePassword", &Service::ChangePassword},
    {"isUserEDIEnabled", &Service::IsUserEDIEnabled},
    {"getDocumentListUnaccepted", &Service::GetDocumentListUnaccepted},
    {"getELocationByELocationId", &Service::GetELocationByELocationId},
    {"getMyRolesByApp", &Service::GetMyRolesByApp},
    {"version", &Service::Version},
    {"receiveDocument", &Service::ReceiveDocument},
    {"echo", &Service::Echo},
    {"getDocumentTypeAndFormat", &Service::GetDocumentTypeAndFormat},
    {"getDocumentList", &Service::GetDocumentList},
    {"findELocations", &Service::FindELocations},
    {"transformDocumentByType", &Service::TransformDocumentByType},
    {"receiveDocumentCommit", &Service::ReceiveDocumentCommit},
    {"getMyRoles", &Service::GetMyRoles},
    {"isCompanyEDIEnabled", &Service::IsCompanyEDIEnabled},
    {"login", &Service::Login},
    {"getPhysicalAddress", &Service::GetPhysicalAddress},
};

// Every handler gets the attachment so that all fit one pointer type; SendDocument is the one that
// reads it.
Answer Service::Handle(const SoapCall& call, std::string_view attachment) {
  for (const Route& route : kRoutes) {
    if (route.operation == call.operation().name) return (this->*route.handler)(call, attachment);
  }
  throw Fault(Fault::Code::Server,
              "Operation " + std::string(call.operation().name) + " is not implemented");
}

User Service::Session(const SoapCall& call) {
  std::optional<SessionRecord> session = store_.FindSession(call.Text("guid"));
  if (!session) ThrowClientFault("Invalid session");
  // An age equal to the limit is already too old: with 60 seconds the limit is 60000 ms, so 59999
  // passes and 60000 does not. A limit of 0 switches the test off.
  if (sessionTtlMs_ > 0 && session->ageMs >= sessionTtlMs_) ThrowClientFault("Session expired");
  return session->user;
}

// A server fault, because the caller did nothing wrong: seeding adds a company before its user, so
// a missing one means the store is inconsistent.
Company Service::Own(const User& user) {
  std::optional<Company> company = store_.FindCompany(user.eLocation);
  if (!company) throw Fault(Fault::Code::Server, "The user's company is missing");
  return *company;
}

// Blank text stands for the user's own e-location. Another result may belong to no company, so
// callers that need one look it up. The last parameter serves the fault message alone.
std::string Service::TaxLocation(std::string_view text, const User& user, std::string_view what) {
  if (Trim(text).empty()) return user.eLocation;
  std::optional<std::string> location = CanonicalELocation(text);
  if (!location) ThrowClientFault("Invalid " + std::string(what) + " '" + std::string(text) + "'");
  return *location;
}

// An unknown name and a wrong password get the same fault. The text returned is what Session later
// expects as guid.
Answer Service::Login(const SoapCall& call, std::string_view) {
  std::optional<User> user = store_.CheckPassword(call.Text("userName"), call.Text("password"));
  if (!user) ThrowClientFault("Invalid user name or password");
  return {store_.OpenSession(*user)};
}

Answer Service::ChangePassword(const SoapCall& call, std::string_view) {
  User user = Session(call);
  // A valid session is not enough to change the password; the old one has to be given as well.
  if (!store_.CheckPassword(user.name, call.Text("oldPassword"))) {
    ThrowClientFault("The old password is wrong");
  }
  std::string newPassword = call.Text("newPassword");
  if (newPassword.empty()) ThrowClientFault("The new password must not be empty");
  store_.SetPassword(user.id, newPassword);
  return {"OK"};
}

Answer Service::SendDocument(const SoapCall& call, std::string_view attachment) {
  User user = Session(call);
  if (attachment.empty())
    ThrowClientFault("sendDocument carries no document: the attachment is empty");
  // When PackRecipient finds no recipient, the document is addressed to its own sender. A pack
  // that names a blank or invalid one is refused instead of falling back to this.
  std::string recipient = user.eLocation;
  if (std::optional<std::string> named = PackRecipient(attachment)) {
    if (Trim(*named).empty()) ThrowClientFault("The pack's envelope.xml names no recipient");
    std::optional<std::string> location = CanonicalELocation(*named);
    if (!location) {
      ThrowClientFault("The pack's envelope.xml names an invalid recipient e-location '" + *named +
                       "'");
    }
    recipient = *location;
  }
  DocumentKind kind = RecogniseDocument(attachment).value_or(DocumentKind{"Unknown", "BIN"});
  int64_t id = store_.AddDocument(NewDocument{user.id, user.eLocation, recipient, kind.docType,
                                              kind.docFormat, std::string(attachment),
                                              call.Boolean("isArchived")});
  if (id > std::numeric_limits<int32_t>::max()) {
    throw Fault(Fault::Code::Server, "Document numbers are exhausted");
  }
  return {std::to_string(id)};
}

Answer Service::ReceiveDocument(const SoapCall& call, std::string_view) {
  User user = Session(call);
  int32_t id = call.Integer("docid");
  std::optional<DocumentInfo> doc = store_.FindDocument(id);
  // Sender and recipient may both fetch the document. Other users get the same fault as for a
  // number that does not exist, so the answer does not give away that it does.
  if (!doc || (doc->recipient != user.eLocation && doc->sender != user.eLocation)) {
    ThrowClientFault(DocumentNotFound(id));
  }
  // Fetching does not mark the document as accepted; that takes receiveDocumentCommit.
  return Answer::Document(store_.DocumentContent(id), "document-" + std::to_string(id));
}

Answer Service::ReceiveDocumentCommit(const SoapCall& call, std::string_view) {
  User user = Session(call);
  int32_t id = call.Integer("docid");
  std::optional<DocumentInfo> doc = store_.FindDocument(id);
  // This test must come before the next one, which would tell the sender that a document it can
  // fetch does not exist. A document sent to oneself passes both, as the recipient matches.
  if (doc && doc->recipient != user.eLocation && doc->sender == user.eLocation) {
    ThrowClientFault("Only the recipient can confirm document " + std::to_string(id));
  }
  if (!doc || doc->recipient != user.eLocation) ThrowClientFault(DocumentNotFound(id));
  store_.AcceptDocument(id, call.Boolean("isArchived"));
  return {"OK"};
}

// Shared by both list operations. A tax number may be given, but one of a company other than the
// user's own is refused before the filter is looked at.
Answer Service::DocumentList(const SoapCall& call, bool unacceptedOnly) {
  User user = Session(call);
  std::string location = TaxLocation(call.Text("taxNumber"), user, "tax number");
  if (location != user.eLocation) ThrowClientFault("No access to the documents of " + location);
  DocumentFilter filter = ParseFilter(call.Text("filterXML"));
  return {DocumentListXml(location, store_.ListDocuments(location, unacceptedOnly, filter))};
}

Answer Service::GetDocumentList(const SoapCall& call, std::string_view) {
  return DocumentList(call, false);
}

Answer Service::GetDocumentListUnaccepted(const SoapCall& call, std::string_view) {
  return DocumentList(call, true);
}

Answer Service::GetMyRoles(const SoapCall& call, std::string_view) {
  return GetMyRolesByApp(call, {});
}

Answer Service::GetMyRolesByApp(const SoapCall& call, std::string_view) {
  User user = Session(call);
  std::string app(Trim(call.Text("applicationName")));
  std::string xml = "<roles" + Attr("user", user.name) + ">";
  for (const Role& role : store_.Roles(user.id, app.empty() ? std::nullopt : std::optional(app))) {
    xml += "<role" + Attr("application", role.application) + Attr("name", role.name) + "/>";
  }
  return {xml + "</roles>"};
}

Answer Service::FindELocations(const SoapCall& call, std::string_view) {
  Session(call);
  std::vector<Company> found = store_.SearchCompanies(Trim(call.Text("filter")));
  std::string xml = "<eLocations" + Attr("count", std::to_string(found.size())) + ">";
  for (const Company& c : found) xml += "<eLocation" + ELocationAttrs(c) + "/>";
  return {xml + "</eLocations>"};
}

Company Service::NamedCompany(const SoapCall& call, const char* parameter) {
  User user = Session(call);
  std::string text = call.Text(parameter);
  // TaxLocation would turn blank text into the user's own company, so it is refused first.
  if (Trim(text).empty()) ThrowClientFault(std::string(parameter) + " is empty");
  std::string location = TaxLocation(text, user, "e-location");
  std::optional<Company> c = store_.FindCompany(location);
  if (!c) ThrowClientFault("Unknown e-location " + location);
  return *c;
}

Answer Service::GetELocationByELocationId(const SoapCall& call, std::string_view) {
  Company c = NamedCompany(call, "eLocationId");
  return {"<eLocation" + ELocationAttrs(c) + ">" + PhysicalAddressXml(c) + "</eLocation>"};
}

Answer Service::GetPhysicalAddress(const SoapCall& call, std::string_view) {
  return {PhysicalAddressXml(NamedCompany(call, "eLocation"))};
}

// Checks the name and password in the call itself, so no login is needed.
Answer Service::IsUserEDIEnabled(const SoapCall& call, std::string_view) {
  std::optional<User> user = store_.CheckPassword(call.Text("userName"), call.Text("password"));
  if (!user) ThrowClientFault("Invalid user name or password");
  std::string location = TaxLocation(call.Text("TaxId"), *user, "tax number");
  // Another company's tax number gives "0" whatever that company's setting, and Own is then not
  // called. The answer is "1" or "0" here, while IsCompanyEDIEnabled gives "true" or "false".
  bool enabled = location == user->eLocation && Own(*user).ediEnabled;
  return {enabled ? "1" : "0"};
}

Answer Service::IsCompanyEDIEnabled(const SoapCall& call, std::string_view) {
  User user = Session(call);
  std::string location = TaxLocation(call.Text("taxId"), user, "tax number");
  // A well-formed number of no known company gives "false", not a fault.
  std::optional<Company> c = store_.FindCompany(location);
  return {YesNo(c && c->ediEnabled)};
}

Answer Service::GetDocumentTypeAndFormat(const SoapCall& call, std::string_view) {
  Session(call);
  // The decoded text is a temporary that lives to the end of this statement, long enough for the
  // string_view that Recognised takes.
  DocumentKind kind = Recognised(DecodeDocument(call));
  return {"<documentTypeAndFormat>" + Element("docType", kind.docType) +
          Element("docFormat", kind.docFormat) + "</documentTypeAndFormat>"};
}

Answer Service::TransformDocument(const SoapCall& call, std::string_view) {
  Session(call);
  std::string octets = DecodeDocument(call);
  DocumentKind kind = Recognised(octets);
  std::string out = RequiredFormat(call, "docFormatOut");
  // No conversion takes place: a document whose docFormat is "XML", asked for as "xml", comes back
  // with the same octets, and a different format is a fault.
  if (!EqualsIgnoringCase(kind.docFormat, out)) {
    ThrowClientFault("Transforming " + kind.docFormat + " to " + out + " is not supported");
  }
  return {Base64Encode(octets)};
}

Answer Service::TransformDocumentByType(const SoapCall& call, std::string_view) {
  Session(call);
  std::string octets = DecodeDocument(call);
  std::string in = RequiredFormat(call, "docFormatIn");
  std::string out = RequiredFormat(call, "docFormatOut");
  // Unlike TransformDocument, this accepts a document of no recognised kind and goes by
  // docFormatIn; a recognised one must match it.
  std::optional<DocumentKind> kind = RecogniseDocument(octets);
  if (kind && !EqualsIgnoringCase(kind->docFormat, in)) {
    ThrowClientFault("The document is " + kind->docFormat + ", not " + in);
  }
  if (!EqualsIgnoringCase(in, out)) {
    // docType serves the message alone; it is not compared with the document.
    std::string type(Trim(call.Text("docType")));
    ThrowClientFault("Transforming " + (type.empty() ? std::string() : type + " ") + "from " + in +
                     " to " + out + " is not supported");
  }
  return {Base64Encode(octets)};
}

// Needs no session, so a client can call it before login, as it can Echo.
Answer Service::Version(const SoapCall&, std::string_view) {
  return {version_};
}

Answer Service::Echo(const SoapCall& call, std::string_view) {
  return {call.Text("s")};
}

}  // namespace eolvestra::sandbox
