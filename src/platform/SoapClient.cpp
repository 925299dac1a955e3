/*
 * Calls SOAP operations over HTTP and reads the answers with libxml2. Invoke builds the envelope,
 * hands it to http_, cuts the first MIME part out of a multipart answer and lets ReadSoapResponse
 * find the result; InvokeText and InvokeInteger convert what comes back. The reading helpers walk
 * nodes of the Document local to ReadSoapResponse, so whatever outlives it, in a SoapResult or an
 * exception, is copied into strings first.
 */
#include "platform/SoapClient.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "platform/AnsiText.h"
#include "platform/Errors.h"
#include "platform/SoapText.h"
#include "platform/XmlDom.h"

namespace eolvestra {
namespace {

using soaptext::EqualsNoCase;
using soaptext::StartsWithNoCase;
using soaptext::Trim;

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Works in one pass, so the ampersand of an inserted reference is not escaped again. Text that
// already looks like a reference is escaped too, and the receiver gets it back letter for letter.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;  // a raw CR would be read back as LF
      default:
        out += c;
    }
  }
}

std::string ValueText(const SoapParam& param) {
  if (const auto* text = std::get_if<std::u16string>(&param.value)) {
    return ansi::Utf16ToUtf8(*text);
  }
  if (const auto* number = std::get_if<std::int32_t>(&param.value)) {
    return std::to_string(*number);
  }
  // std::get throws std::bad_variant_access for another alternative, so a new parameter type needs
  // its own branch above.
  return std::get<bool>(param.value) ? "true" : "false";
}

// ---- reading ----------------------------------------------------------------------------

std::string Str(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : "";
}
// Drops the length, so the view must end in a zero byte, as the string literals passed here do.
const xmlChar* X(std::string_view s) {
  return reinterpret_cast<const xmlChar*>(s.data());
}

std::string_view View(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : "";
}
std::string_view LocalName(const xmlNode* node) {
  return View(node->name);
}
std::string_view NamespaceOf(const xmlNode* node) {
  return node->ns ? View(node->ns->href) : "";
}

// xmlNodeGetContent returns a new string with the text of all descendants joined; it has to go
// back through xmlFree, hence the deleter.
std::string TextContent(const xmlNode* node) {
  std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
  return Str(text.get());
}

std::string NodeXml(const xmlNode* node) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) return {};
  xmlNodeDump(buffer.get(), node->doc, const_cast<xmlNode*>(node), 0, 0);
  return Str(xmlBufferContent(buffer.get()));
}

const xmlNode* FirstElement(const xmlNode* node) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

std::size_t ElementCount(const xmlNode* node) {
  std::size_t count = 0;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) ++count;
  }
  return count;
}

[[noreturn]] void RaiseFault(const xmlNode* fault) {
  std::string code, text, actor, detail;
  for (const xmlNode* child = fault->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    std::string_view name = LocalName(child);
    if (EqualsNoCase(name, "faultcode")) code = TextContent(child);
    if (EqualsNoCase(name, "faultstring")) text = TextContent(child);
    if (EqualsNoCase(name, "faultactor")) actor = TextContent(child);
    if (EqualsNoCase(name, "detail")) detail = NodeXml(child);
  }
  throw ERemotableException(text, code, actor, detail);
}

bool IsNil(const xmlNode* result) {
  // The first attribute found decides, and NULL is looked up before nil. An element with nil="0"
  // is therefore not nil even when it has no content.
  for (const char* name : {"NULL", "nil"}) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlGetNsProp(result, X(name), X(kXsiNs)),
                                                      xmlFree);
    if (value) {
      std::string v = Str(value.get());
      return v == "1" || EqualsNoCase(v, "true");
    }
  }
  // Without either attribute, an element with no children counts as nil, unless an href attribute
  // shows that its value is a reference to another place.
  return !result->children && !xmlHasProp(result, X("href"));
}

// A lone child element is the result whatever its name. Among several, the first one named Result
// or Return wins; with no match, or with only text inside, the whole response goes into the error
// message.
const xmlNode* FindResultElement(const xmlNode* response) {
  if (ElementCount(response) == 1) return FirstElement(response);
  for (const xmlNode* child = response->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (EqualsNoCase(LocalName(child), "Result") || EqualsNoCase(LocalName(child), "Return")) {
      return child;
    }
  }
  throw ESOAPDomConvertError("SOAP Response Packet: result element expected, received \"" +
                             NodeXml(response) + "\"");
}

// Returns null when the envelope has children but no Body, which ReadSoapResponse treats as an
// answer without a result. A second Header or Body is an error.
const xmlNode* FindBody(const xmlNode* envelope) {
  if (!envelope->children) throw ESOAPDomConvertError("Invalid SOAP request");
  const xmlNode* body = nullptr;
  bool header = false;
  for (const xmlNode* child = envelope->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    std::string_view name = LocalName(child);
    if (name == "Header") {
      if (header) throw ESOAPDomConvertError("Invalid SOAP response");
      header = true;
    } else if (name == "Body") {
      if (body) throw ESOAPDomConvertError("Invalid SOAP response");
      body = child;
    }
  }
  return body;
}

// The whole trimmed text must be a number that fits: " 42 " gives 42, while "42x", 2147483648, an
// empty text and a nil result throw.
std::int32_t ToInteger(const SoapResult& result) {
  std::string_view text = result.nil ? std::string_view() : Trim(result.text);
  std::int32_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!text.empty() && *begin == '+') ++begin;  // a leading plus is a valid decimal sign
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

// Tries the text after each semicolon in turn. For multipart/related; type="text/xml";
// boundary="abc" the first parameter is skipped, the second loses its 9-character prefix, and the
// closing quote at index 4 leaves the 3 characters abc. An empty return makes Invoke read the body
// as it is.
std::string BoundaryOf(std::string_view contentType) {
  if (!StartsWithNoCase(contentType, "multipart/related")) return {};
  std::size_t pos = 0;
  while ((pos = contentType.find(';', pos)) != std::string_view::npos) {
    std::string_view param = Trim(contentType.substr(pos + 1));
    ++pos;
    if (!StartsWithNoCase(param, "boundary=")) continue;
    param.remove_prefix(9);
    if (!param.empty() && param.front() == '"') {
      std::size_t close = param.find('"', 1);
      return std::string(param.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    return std::string(param.substr(0, param.find(';')));
  }
  return {};
}

// Whatever fails while an answer is read is the answer's fault (a fault is the service's
// own word and stays one); the answer's status goes with it.
template <class Read>
auto AsAnswerFailure(long status, Read&& read) {
  try {
    // The error is caught by reference and rethrown with a bare throw, so its type survives along
    // with the changes. An EConvertError from ToInteger, for one, enters as Input and leaves as
    // InvalidAnswer.
    return read();
  } catch (Error& failure) {
    if (failure.Detail().category != FailureCategory::SoapFault) {
      failure.SetCategory(FailureCategory::InvalidAnswer);
    }
    if (status != 0) failure.SetHttpStatus(static_cast<int>(status));
    throw;
  }
}

}  // namespace

// Only the namespace and the values are escaped; the operation and parameter names go in as given
// and must already be valid XML names. The default namespace set on the operation element also
// covers the parameters inside it.
std::string BuildSoapEnvelope(const std::string& serviceNamespace, std::string_view operation,
                              const std::vector<SoapParam>& params) {
  std::string out;
  out.reserve(512);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  out += kEnvelopeNs;
  out += "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"";
  out += kXsiNs;
  out += "\"><SOAP-ENV:Body><";
  out += operation;
  out += " xmlns=\"";
  AppendEscaped(out, serviceNamespace);
  out += "\"";
  if (params.empty()) {
    out += "/>";
  } else {
    out += ">";
    for (const SoapParam& param : params) {
      std::string value = ValueText(param);
      out += "<" + param.name;
      if (value.empty()) {
        out += "/>";
        continue;
      }
      out += ">";
      AppendEscaped(out, value);
      out += "</" + param.name + ">";
    }
    out += "</";
    out += operation;
    out += ">";
  }
  out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
  return out;
}

SoapResult ReadSoapResponse(std::string_view envelope) {
  if (Trim(envelope).empty()) throw ESOAPDomConvertError("Invalid SOAP Response");
  xml::Document doc = xml::Document::Parse(envelope);
  const xmlNode* root = doc.Root().raw();
  if (!root) throw ESOAPDomConvertError("Invalid SOAP Response");
  if (LocalName(root) != "Envelope" || NamespaceOf(root) != kEnvelopeNs) {
    throw ESOAPDomConvertError("DocumentElement " + std::string(kEnvelopeNs) +
                               ":Envelope expected, " + std::string(NamespaceOf(root)) + ":" +
                               std::string(LocalName(root)) + " found");
  }
  const xmlNode* body = FindBody(root);
  const xmlNode* response = body ? FirstElement(body) : nullptr;
  SoapResult result;
  // No Body, an empty Body and a response element without children all return here or below with
  // present unset, which is not an error.
  if (!response) return result;
  if (LocalName(response) == "Fault") RaiseFault(response);
  if (!response->children) return result;
  const xmlNode* element = FindResultElement(response);
  result.present = true;
  result.nil = IsNil(element);
  if (!result.nil) result.text = TextContent(element);
  return result;
}

// The returned view points into body, which must outlive it. With boundary b, a body of "--b", one
// header line, an empty line, "abc" and "--b--" gives "abc". A body without the delimiter comes
// back whole; one that ends before the empty line gives an empty view, which ReadSoapResponse
// rejects.
std::string_view FirstMimePart(std::string_view body, std::string_view boundary) {
  std::string delimiter = "--" + std::string(boundary);
  std::size_t start = body.find(delimiter);
  if (boundary.empty() || start == std::string_view::npos) return body;
  std::size_t lineEnd = body.find('\n', start);
  if (lineEnd == std::string_view::npos) return {};
  std::size_t content = lineEnd + 1;
  // Part headers end at the first empty line (CR LF or a bare LF).
  while (content < body.size()) {
    std::size_t eol = body.find('\n', content);
    if (eol == std::string_view::npos) return {};
    std::string_view line = body.substr(content, eol - content);
    content = eol + 1;
    if (line.empty() || line == "\r") break;
  }
  if (content > body.size()) return {};
  std::size_t next = body.find(delimiter, content);
  std::size_t end = next == std::string_view::npos ? body.size() : next;
  // The line end before a delimiter belongs to the delimiter, so at most one is dropped; further
  // blank lines stay in the part.
  if (end > content && body[end - 1] == '\n') --end;
  if (end > content && body[end - 1] == '\r') --end;
  return body.substr(content, end - content);
}

THTTPRIO::THTTPRIO(SoapInterfaceRegistration registration)
    : registration_(std::move(registration)) {}

SoapResult THTTPRIO::Invoke(const std::string& operation, const std::vector<SoapParam>& params) {
  SoapRequest request;
  request.text = BuildSoapEnvelope(registration_.serviceNamespace, operation, params);
  if (OnBeforeExecute) OnBeforeExecute(operation, request);
  std::string action = registration_.soapActionTemplate;
  constexpr std::string_view kMarker = "%operationName%";
  // Only the first marker is replaced: "urn:x#%operationName%" becomes "urn:x#Login" for the
  // operation Login. A template without the marker is sent unchanged.
  if (std::size_t at = action.find(kMarker); at != std::string::npos) {
    action.replace(at, kMarker.size(), operation);
  }
  HttpResponse response =
      http_.Execute(action, {request.text, request.borrowed, request.streamed, request.tail});
  request = SoapRequest();  // no longer needed; freed before the answer is read
  std::string boundary = BoundaryOf(response.contentType);
  // The hook gets the full body, before a MIME part is cut out. It runs outside AsAnswerFailure,
  // so an error it throws keeps its own category.
  if (OnAfterExecute) OnAfterExecute(operation, response.body);
  return AsAnswerFailure(response.status, [&] {
    return ReadSoapResponse(boundary.empty() ? std::string_view(response.body)
                                             : FirstMimePart(response.body, boundary));
  });
}

// An absent, a nil and an empty result all become an empty string here; Invoke keeps them apart.
std::u16string THTTPRIO::InvokeText(const std::string& operation,
                                    const std::vector<SoapParam>& params) {
  SoapResult result = Invoke(operation, params);
  return ansi::Utf8ToUtf16(result.text);
}

std::int32_t THTTPRIO::InvokeInteger(const std::string& operation,
                                     const std::vector<SoapParam>& params) {
  SoapResult result = Invoke(operation, params);
  // An absent result reads as 0, but a nil one goes on to ToInteger and throws.
  if (!result.present) return 0;
  // The HTTP status is not at hand any more; passing 0 leaves the one in the error untouched.
  return AsAnswerFailure(0, [&] { return ToInteger(result); });
}

}  // namespace eolvestra
