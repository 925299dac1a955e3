/*
 * Turns a SOAP 1.1 request into a checked SoapCall and writes the response and fault envelopes.
 * ReadSoapCall drives the reading side: it parses the XML, checks the envelope version, lets
 * FindBody deal with the header and find the Body, matches the first element there to an operation
 * of the contract, and sorts that element's children into parameter values and a document
 * reference. Rejected input leaves as an exception, so the getters of a returned call can parse
 * typed values again without reporting errors. The writing side wraps its markup with Envelope and
 * passes results, namespaces, Content-Ids and fault texts through XmlEscape first.
 */
#include "SoapMessage.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox {
namespace {

using ascii::ParseInt32;
using ascii::StartsWithIgnoringCase;
using ascii::Trim;

constexpr std::string_view kSoap12EnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Gives "{namespace}name", or the bare name when there is no namespace, so that a fault message
// shows the difference when only the namespace is wrong.
std::string Qualified(const xml::Node& n) {
  std::string ns = n.NamespaceUri();
  return ns.empty() ? n.LocalName() : "{" + ns + "}" + n.LocalName();
}

// Case matters, as in xsd:boolean: " true " counts after trimming, "True" does not.
bool IsTrue(std::string_view v) {
  v = Trim(v);
  return v == "1" || v == "true";
}

// The namespace is compared as well as the value, so a mustUnderstand or nil attribute outside the
// expected namespace counts as not set, just like an absent one.
bool HasSoapAttribute(const xml::Node& n, std::string_view name, std::string_view ns) {
  xml::Node a = n.Attribute(name);
  return a && a.NamespaceUri() == ns && IsTrue(a.Text());
}

xml::Document ParseEnvelope(std::string_view octets) {
  try {
    return xml::Document::Parse(octets);
  } catch (const EDOMParseError& e) {
    // The parser's text quotes the line it stopped at, which may hold a password.
    ThrowClientFault("The SOAP envelope is not well-formed XML" +
                     (e.Line() > 0 ? " (line " + std::to_string(e.Line()) + ")" : std::string()));
  }
}

// Text and CDATA children joined; comments ignored; child elements refused.
std::string ParameterText(const xml::Node& element, std::string_view operation) {
  // A value may be split over several nodes: a text "a", a CDATA section "&" and a text "b" give
  // "a&b". White space is kept here; the typed parsers trim it later.
  std::string text;
  for (xml::Node n = element.FirstChild(); n; n = n.NextSibling()) {
    switch (n.Kind()) {
      case xml::NodeKind::Text:
      case xml::NodeKind::CData:
        text += n.Text();
        break;
      case xml::NodeKind::Element:
        ThrowClientFault("Parameter '" + element.LocalName() + "' of " + std::string(operation) +
                         " must hold text, not elements");
      default:
        break;
    }
  }
  return text;
}

// No header entry is processed here, so an entry that insists on being understood has to fail the
// call. The others are passed over silently. Only direct children of the Header are looked at.
void CheckHeader(const xml::Node& header) {
  for (xml::Node n = header.FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == xml::NodeKind::Element &&
        HasSoapAttribute(n, "mustUnderstand", kSoapEnvelopeNs)) {
      throw Fault(Fault::Code::MustUnderstand,
                  "Header entry " + Qualified(n) + " is not understood");
    }
  }
}

// Elements of other namespaces, and SOAP elements with other names, are skipped. The Header is
// judged after the loop but before a missing Body is reported, so a request with both problems
// gets the MustUnderstand fault.
xml::Node FindBody(const xml::Node& envelope) {
  xml::Node body, header;
  for (xml::Node n = envelope.FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() != xml::NodeKind::Element || n.NamespaceUri() != kSoapEnvelopeNs) continue;
    std::string name = n.LocalName();
    if (name != "Body" && name != "Header") continue;
    // A reference to one of the two locals, so that the test for a second element and the
    // assignment below serve both names.
    xml::Node& slot = name == "Body" ? body : header;
    if (slot) ThrowClientFault("The SOAP envelope has a second " + name);
    slot = n;
  }
  if (header) CheckHeader(header);
  if (!body) ThrowClientFault("The SOAP envelope has no Body");
  return body;
}

// Skips white space and comments between the tags. When there is no element the result is an empty
// Node, which tests false in the caller.
xml::Node FirstElement(const xml::Node& parent) {
  for (xml::Node n = parent.FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == xml::NodeKind::Element) return n;
  }
  return {};
}

// The result points into op.parameters, so it is good only as long as the operation is. Null means
// that the contract has no such name; case matters.
const Parameter* FindParameter(const Operation& op, std::string_view name) {
  for (const Parameter& p : op.parameters) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string ParameterList(const Operation& op) {
  if (op.parameters.empty()) return "it takes none";
  std::string list = "its parameters are ";
  for (const Parameter& p : op.parameters) {
    // Comparing addresses finds the first entry, which gets no comma. This works only because p is
    // a reference into the container, not a copy.
    if (&p != &op.parameters.front()) list += ", ";
    list += p.name;
  }
  if (op.attachment == Attachment::Request) list += ", " + std::string(kDocumentPart);
  return list;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A cid URL carries its Content-Id with %-escapes (RFC 2392).
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: in "%4" the index i + 2 is already the size, so high
    // becomes -1, low follows it, and the whole text is refused. In "a%40b" the digits 4 and 0
    // give 64, which is '@'.
    int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own increment then steps past the last of them.
    i += 2;
  }
  return out;
}

// The counterpart of PercentDecoded. '%' is not in the list of plain characters, so it becomes
// "%25" and decodes back to itself. '&' stays plain, so the result still needs XmlEscape before it
// goes into an attribute.
std::string CidUrl(std::string_view contentId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "cid:";
  for (char c : contentId) {
    // The classification and the shift below need a value from 0 to 255; a plain char may be
    // negative for bytes above 127.
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::strchr("-._~!$&'*+=@", c)) {
      url += c;
    } else {
      url += '%';
      url += kHex[u >> 4];
      url += kHex[u & 15];
    }
  }
  return url;
}

// The element may be unqualified or in the service namespace. For an operation whose request has
// no attachment this is false, and the element is then treated as an ordinary parameter name.
bool IsDocumentElement(const Operation& op, const xml::Node& n, std::string_view serviceNs) {
  std::string ns = n.NamespaceUri();
  return op.attachment == Attachment::Request && n.LocalName() == kDocumentPart &&
         (ns.empty() || ns == serviceNs);
}

// The Content-Id that <document href="cid:..."/> names; the element holds nothing else.
std::string ReadDocumentReference(const xml::Node& element, std::string_view operation) {
  const std::string what =
      "The " + std::string(kDocumentPart) + " element of " + std::string(operation);
  for (xml::Node n = element.FirstChild(); n; n = n.NextSibling()) {
    bool text = n.Kind() == xml::NodeKind::Text || n.Kind() == xml::NodeKind::CData;
    // Comments and white space, such as a line break between the tags, are let through; other text
    // and child elements are not.
    if (n.Kind() == xml::NodeKind::Element || (text && !Trim(n.Text()).empty())) {
      ThrowClientFault(what + " refers to its MIME part and must be empty");
    }
  }
  xml::Node href = element.Attribute("href");
  // Trim returns a view, so it is copied within this expression and url does not depend on how
  // long the attribute's text lives. A missing href becomes an empty url, which fails the prefix
  // test below.
  std::string url = href ? std::string(Trim(href.Text())) : std::string();
  if (!StartsWithIgnoringCase(url, "cid:")) {
    ThrowClientFault(what + " must refer to its MIME part with href=\"cid:...\"" +
                     (href ? ", not '" + url + "'" : std::string()));
  }
  std::optional<std::string> id = PercentDecoded(std::string_view(url).substr(4));
  // A bare "cid:" decodes to an empty id, which could name no part, so it is refused together with
  // broken escapes.
  if (!id || id->empty()) ThrowClientFault(what + " has a malformed cid URL '" + url + "'");
  return *id;
}

// Shared by CheckTypedValues and SoapCall::Integer, so what the check accepts is exactly what the
// getter can read. ParseBoolean plays the same double part.
std::optional<int32_t> ParseInteger(std::string_view text) {
  return ParseInt32(Trim(text));
}

// Unlike IsTrue it tells "false" from text that is neither value, which CheckTypedValues needs in
// order to refuse the latter.
std::optional<bool> ParseBoolean(std::string_view text) {
  text = Trim(text);
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

// Text parameters may be left out and are skipped. Integer and Boolean ones are required, and
// since a nil parameter is never stored, it is reported as missing too.
void CheckTypedValues(const Operation& op,
                      const std::map<std::string, std::string, std::less<>>& v) {
  for (const Parameter& p : op.parameters) {
    if (p.type == ValueType::Text) continue;
    std::string where = "'" + std::string(p.name) + "' of " + std::string(op.name);
    auto it = v.find(p.name);
    if (it == v.end()) ThrowClientFault("Missing parameter " + where);
    // Any type other than Text and Integer is checked as a Boolean, so a new ValueType needs its
    // own case here and in the message below.
    bool ok = p.type == ValueType::Integer ? ParseInteger(it->second).has_value()
                                           : ParseBoolean(it->second).has_value();
    if (!ok) {
      ThrowClientFault("Parameter " + where + " must be " +
                       (p.type == ValueType::Integer ? "an integer" : "true or false") + ", not '" +
                       it->second + "'");
    }
  }
}

// Accepts an empty action, the operation's name, or a URI whose part after the last '/' or '#' is
// that name. For example "urn:a/ping" in quotes loses the quotes, is cut at the slash, and matches
// ping. An action of just two quotes counts as empty.
void CheckSoapAction(std::string_view action, std::string_view op) {
  action = Trim(action);
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') {
    action = action.substr(1, action.size() - 2);
  }
  if (action.empty() || action == op) return;
  size_t cut = action.find_last_of("/#");
  if (cut != std::string_view::npos && action.substr(cut + 1) == op) return;
  ThrowClientFault("SOAPAction '" + std::string(action) + "' does not match the operation '" +
                   std::string(op) + "'");
}

// Copies the one character that starts at s[i], or writes U+FFFD for it, and moves i on by at
// least one byte, which is what ends the loop in XmlEscape. The caller must pass i below s.size().
void AppendUtf8Checked(std::string& out, std::string_view s, size_t& i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = u(i);
  // The lead byte gives the length; 0 marks a stray continuation byte or a lead byte that UTF-8
  // does not have. For E2 82 AC the length is 3 and the bits collect as 0x2, 0x82 and 0x20AC, the
  // euro sign.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  bool valid = len != 0 && i + len <= s.size();
  for (size_t k = 1; valid && k < len; ++k) {
    valid = (u(i + k) & 0xC0) == 0x80;
    cp = (cp << 6) | (u(i + k) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by len. It refuses overlong forms: C0
  // AF decodes to 0x2F, which is below 0x80.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && cp >= kMin[len] && cp <= 0x10FFFF;
  // The characters XML 1.0 allows: most control characters, the surrogates, U+FFFE and U+FFFF are
  // left out. The upper end is already covered by valid.
  bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                 (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
  if (valid && xmlChar) {
    out.append(s.substr(i, len));
    i += len;
  } else {
    out += "\xEF\xBF\xBD";
    // A well-formed but forbidden character is skipped whole and gives one replacement. A
    // malformed one moves on a single byte, so that good text after it is kept: E2 82 followed by
    // 'A' gives two replacements and then 'A'.
    i += valid ? len : 1;
  }
}

// The prefix must stay the one that Envelope binds, since a faultcode is a qualified name. Server
// is also the answer for a value outside the enumeration.
const char* FaultCode(Fault::Code code) {
  switch (code) {
    case Fault::Code::Client:
      return "soapenv:Client";
    case Fault::Code::VersionMismatch:
      return "soapenv:VersionMismatch";
    case Fault::Code::MustUnderstand:
      return "soapenv:MustUnderstand";
    case Fault::Code::Server:
      break;
  }
  return "soapenv:Server";
}

// The body goes in as it is, so callers escape their text first. No default namespace is declared
// here; the responses bring their own.
std::string Envelope(std::string_view body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<soapenv:Envelope xmlns:soapenv=\"") +
         std::string(kSoapEnvelopeNs) +
         "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<soapenv:Body>" +
         std::string(body) + "</soapenv:Body>\n</soapenv:Envelope>\n";
}

}  // namespace

std::string SoapCall::Text(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

// In a call made by ReadSoapCall, a declared Integer has passed CheckTypedValues, so 0 stands in
// only for names that are not such parameters.
int32_t SoapCall::Integer(std::string_view name) const {
  return ParseInteger(Text(name)).value_or(0);
}

bool SoapCall::Boolean(std::string_view name) const {
  return ParseBoolean(Text(name)).value_or(false);
}

SoapCall ReadSoapCall(std::string_view envelope, std::string_view serviceNamespace,
                      std::string_view soapAction) {
  xml::Document doc = ParseEnvelope(envelope);
  xml::Node root = doc.Root();
  if (!root) ThrowClientFault("The SOAP request has no document element");
  // Tested on its own only to give a clearer message; the check below would refuse this root with
  // the same fault code.
  if (root.LocalName() == "Envelope" && root.NamespaceUri() == kSoap12EnvelopeNs) {
    throw Fault(Fault::Code::VersionMismatch, "SOAP 1.2 envelopes are not supported");
  }
  if (root.LocalName() != "Envelope" || root.NamespaceUri() != kSoapEnvelopeNs) {
    throw Fault(Fault::Code::VersionMismatch,
                "Expected a SOAP 1.1 Envelope, found " + Qualified(root));
  }
  // FindBody also checks the header, so an entry that is not understood is reported before an
  // unknown operation.
  xml::Node opNode = FirstElement(FindBody(root));
  if (!opNode) ThrowClientFault("The SOAP Body holds no operation element");
  const Operation* op =
      opNode.NamespaceUri() == serviceNamespace ? FindOperation(opNode.LocalName()) : nullptr;
  if (!op) ThrowClientFault("Unknown operation " + Qualified(opNode));
  CheckSoapAction(soapAction, op->name);

  SoapCall call;
  // The call keeps this pointer, not a copy, so the contract's operation must outlive it.
  call.operation_ = op;
  bool documentSeen = false;
  for (xml::Node n = opNode.FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == xml::NodeKind::Text && !Trim(n.Text()).empty()) {
      ThrowClientFault("Unexpected text in " + std::string(op->name));
    }
    if (n.Kind() != xml::NodeKind::Element) continue;
    if (IsDocumentElement(*op, n, serviceNamespace)) {
      // Marks the element as seen and tests the earlier state in one step. This comes before the
      // nil test, so a second document element is refused even when the first was nil and left no
      // reference.
      if (std::exchange(documentSeen, true)) {
        ThrowClientFault("The " + std::string(kDocumentPart) + " element appears twice in " +
                         std::string(op->name));
      }
      if (!HasSoapAttribute(n, "nil", kXsiNs)) {
        call.documentReference_ = ReadDocumentReference(n, op->name);
      }
      continue;
    }
    std::string ns = n.NamespaceUri();
    const Parameter* p =
        ns.empty() || ns == serviceNamespace ? FindParameter(*op, n.LocalName()) : nullptr;
    if (!p) {
      ThrowClientFault("Unexpected element " + Qualified(n) + " in " + std::string(op->name) +
                       "; " + ParameterList(*op));
    }
    if (call.values_.contains(p->name)) {
      ThrowClientFault("Parameter '" + std::string(p->name) + "' appears twice in " +
                       std::string(op->name));
    }
    // Nothing is stored for nil: a Text parameter then reads as empty, and a typed one fails in
    // CheckTypedValues.
    if (HasSoapAttribute(n, "nil", kXsiNs)) continue;
    call.values_.emplace(std::string(p->name), ParameterText(n, op->name));
  }
  // Has to wait for the end of the loop, because only then is it known which parameters are
  // missing.
  CheckTypedValues(*op, call.values_);
  return call;
}

// With attribute set, the value must stand between double quotes, because the single quote is not
// escaped. The text must not be escaped already, or its '&' would be escaped twice.
std::string XmlEscape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    const char* entity = nullptr;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      // Escaped so that "]]>", which XML forbids in character data, cannot appear.
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = attribute ? "&quot;" : nullptr;
        break;
      // An XML parser turns a raw CR into a line feed, so only a character reference brings it
      // through unchanged. In attributes, line feeds and tabs would likewise become spaces, hence
      // the two cases below.
      case '\r':
        entity = "&#13;";
        break;
      case '\n':
        entity = attribute ? "&#10;" : nullptr;
        break;
      case '\t':
        entity = attribute ? "&#9;" : nullptr;
        break;
      default:
        break;
    }
    if (entity) {
      out += entity;
      ++i;
    } else {
      AppendUtf8Checked(out, text, i);
    }
  }
  return out;
}

// For an operation ping this gives pingResponse around pingReturn, both in the service namespace
// through the default xmlns. The operation's name is not escaped, so it must be a valid XML name.
std::string BuildResponse(const Operation& operation, std::string_view result,
                          std::string_view serviceNamespace) {
  std::string op(operation.name);
  return Envelope("<" + op + "Response xmlns=\"" + XmlEscape(serviceNamespace, true) + "\"><" + op +
                  "Return>" + XmlEscape(result) + "</" + op + "Return></" + op + "Response>");
}

// The id is escaped twice for two layers: CidUrl for the URL, then XmlEscape for the attribute.
// The empty xmlns takes the document element out of the response's default namespace, a form that
// IsDocumentElement accepts in requests as well.
std::string BuildDocumentResponse(const Operation& operation, std::string_view contentId,
                                  std::string_view serviceNamespace) {
  std::string op(operation.name);
  return Envelope("<" + op + "Response xmlns=\"" + XmlEscape(serviceNamespace, true) + "\"><" +
                  std::string(kDocumentPart) + " href=\"" + XmlEscape(CidUrl(contentId), true) +
                  "\" xmlns=\"\"/></" + op + "Response>");
}

// faultcode and faultstring have no prefix and no default namespace applies, so they are
// unqualified, as SOAP 1.1 expects.
std::string BuildFault(const Fault& fault) {
  return Envelope(std::string("<soapenv:Fault><faultcode>") + FaultCode(fault.code()) +
                  "</faultcode><faultstring>" + XmlEscape(fault.what()) +
                  "</faultstring></soapenv:Fault>");
}

}  // namespace eolvestra::sandbox
