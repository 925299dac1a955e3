/*
 * Performs SOAP calls over HTTP: it builds an envelope, sends it, and returns the result element's
 * text or raises the failure. Invoke drives the whole path, from BuildSoapEnvelope through
 * http_.Execute to ReadSoapResponse, with a hook on either side of the exchange and FirstMimePart
 * unwrapping a multipart answer. InvokeText and InvokeInteger convert what Invoke returns. Errors
 * met while reading an answer pass through AsAnswerFailure, which gives them their category and
 * HTTP status. The request text is zeroed after sending, and the answer too when its result is
 * secret.
 */
#include "platform/soap/SoapClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/SecureZero.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra {
namespace {

using ascii::EqualsIgnoringCase;
using ascii::StartsWithIgnoringCase;
using ascii::Trim;

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

std::string ValueText(const SoapParam& param) {
  if (const auto* text = std::get_if<std::u16string>(&param.value)) {
    return ansi::Utf16ToUtf8(*text);
  }
  if (const auto* number = std::get_if<std::int32_t>(&param.value)) {
    return std::to_string(*number);
  }
  // Relies on bool being the one alternative left; std::get would throw for another type.
  return std::get<bool>(param.value) ? "true" : "false";
}

// ---- reading ----------------------------------------------------------------------------

using xml::Node;
using xml::NodeKind;

// Steps over text and comments, such as the indentation between elements. An empty Node, which
// tests false, means there is no element.
Node FirstElement(Node node) {
  for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == NodeKind::Element) return child;
  }
  return {};
}

std::size_t ElementCount(Node node) {
  std::size_t count = 0;
  for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == NodeKind::Element) ++count;
  }
  return count;
}

// Parts are matched by local name, so a prefix does not matter. A missing part stays empty, and of
// a repeated one the last counts. The detail keeps its markup because it may hold elements of its
// own.
[[noreturn]] void RaiseFault(Node fault) {
  std::string code, text, actor, detail;
  for (Node child = fault.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() != NodeKind::Element) continue;
    std::string name = child.LocalName();
    if (EqualsIgnoringCase(name, "faultcode")) code = child.Content();
    if (EqualsIgnoringCase(name, "faultstring")) text = child.Content();
    if (EqualsIgnoringCase(name, "faultactor")) actor = child.Content();
    if (EqualsIgnoringCase(name, "detail")) detail = child.OuterXml();
  }
  throw ERemotableException(text, code, actor, detail);
}

bool IsNil(Node result) {
  for (const char* name : {"NULL", "nil"}) {
    // The first of these attributes found decides alone: a nil of "0" makes even an empty element
    // count as not nil.
    if (std::optional<std::string> value = result.AttributeNs(name, kXsiNs)) {
      return *value == "1" || EqualsIgnoringCase(*value, "true");
    }
  }
  // Without such an attribute an element with no content is nil, unless an href shows that its
  // value stands elsewhere.
  return !result.FirstChild() && !result.Attribute("href");
}

// A lone child element is the result whatever its name. Among several, the first called Result or
// Return is taken, so other output elements may stand before it. A response holding nothing but
// text has no element to offer and raises the error.
Node FindResultElement(Node response) {
  if (ElementCount(response) == 1) return FirstElement(response);
  for (Node child = response.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() != NodeKind::Element) continue;
    std::string name = child.LocalName();
    if (EqualsIgnoringCase(name, "Result") || EqualsIgnoringCase(name, "Return")) return child;
  }
  throw ESOAPDomConvertError(SoapErrorText(SoapText::kNoResultElement, {response.OuterXml()}));
}

// Returns an empty Node when there is no Body, which ReadSoapResponse takes as an answer without a
// result. Unlike the fault and result names, Header and Body must match in case.
Node FindBody(Node envelope) {
  if (!envelope.FirstChild()) {
    throw ESOAPDomConvertError(SoapErrorText(SoapText::kEnvelopeWithoutNodes));
  }
  Node body;
  bool header = false;
  for (Node child = envelope.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() != NodeKind::Element) continue;
    std::string name = child.LocalName();
    if (name == "Header") {
      if (header) throw ESOAPDomConvertError(SoapErrorText(SoapText::kSecondHeaderOrBody));
      header = true;
    } else if (name == "Body") {
      if (body) throw ESOAPDomConvertError(SoapErrorText(SoapText::kSecondHeaderOrBody));
      body = child;
    }
  }
  return body;
}

std::int32_t ToInteger(const SoapResult& result) {
  // A nil result is parsed as empty text, whatever its text field holds.
  std::string_view text = result.nil ? std::string_view() : Trim(result.text);
  std::optional<std::int32_t> value = ascii::ParseInt32(text);
  if (!value) throw EConvertError(SoapErrorText(SoapText::kNotAnInteger, {text}));
  return *value;
}

// Whatever fails while an answer is read is the answer's fault (a fault is the service's
// own word and stays one); the answer's status goes with it.
template <class Read>
auto AsAnswerFailure(long status, Read&& read) {
  try {
    return read();
  } catch (Error& failure) {
    // The exception is changed through the reference and rethrown with a bare throw, so that
    // callers still catch its own type.
    if (failure.Detail().category != FailureCategory::SoapFault) {
      failure.SetCategory(FailureCategory::InvalidAnswer);
    }
    // Status 0 means the caller has none to give, as in InvokeInteger.
    if (status != 0) failure.SetHttpStatus(static_cast<int>(status));
    throw;
  }
}

// A 500 answer counts only for the fault it carries; without one the status is the failure,
// whatever else the answer holds.
[[noreturn]] void RaiseServerError(const HttpResponse& response, std::string_view envelope,
                                   const std::string& url) {
  try {
    // Called for the fault it may raise. A result that reads well is dropped, and control falls
    // through to the status error.
    AsAnswerFailure(response.status, [&] { return ReadSoapResponse(envelope); });
  } catch (const ERemotableException&) {
    throw;
  } catch (const Error&) {
    // not a fault: the status below says more than the parser
  }
  throw HttpStatusError(response.status, response.statusText, url);
}

}  // namespace

// Works octet by octet, which is sound for UTF-8: the octets of a multi-byte character are all
// 0x80 or above and match none of the cases.
void AppendXmlEscaped(std::string& out, std::string_view text) {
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

// Operation and parameter names go in as they are, so they must already be valid XML names; the
// values and the namespace are escaped. Parameters appear in the order of the vector.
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
  AppendXmlEscaped(out, serviceNamespace);
  out += "\"";
  if (params.empty()) {
    out += "/>";
  } else {
    out += ">";
    for (const SoapParam& param : params) {
      std::string value = ValueText(param);
      out += "<" + param.name;
      // Empty text becomes a self-closing element; skipping the rest also skips the wipe, as there
      // is nothing to wipe.
      if (value.empty()) {
        out += "/>";
        continue;
      }
      out += ">";
      AppendXmlEscaped(out, value);
      out += "</" + param.name + ">";
      // Wipes this working copy; the envelope still carries the value until Invoke clears the
      // request text.
      if (param.secret) ClearSecret(value);
    }
    out += "</";
    out += operation;
    out += ">";
  }
  out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
  return out;
}

// An answer with no Body, an empty Body or a response element without content gives a default
// SoapResult, which callers tell apart by its present flag. A nil result is present but has no
// text.
SoapResult ReadSoapResponse(std::string_view envelope) {
  if (Trim(envelope).empty()) {
    throw ESOAPDomConvertError(SoapErrorText(SoapText::kNoDocumentElement));
  }
  xml::Document doc = xml::Document::Parse(envelope);
  Node root = doc.Root();
  if (!root) throw ESOAPDomConvertError(SoapErrorText(SoapText::kNoDocumentElement));
  if (root.LocalName() != "Envelope" || root.NamespaceUri() != kEnvelopeNs) {
    throw ESOAPDomConvertError(
        SoapErrorText(SoapText::kNotAnEnvelope,
                      {kEnvelopeNs, "Envelope", root.NamespaceUri(), root.LocalName()}));
  }
  Node body = FindBody(root);
  Node response = body ? FirstElement(body) : Node();
  SoapResult result;
  if (!response) return result;
  // Tested before the check for content, so that an empty Fault still raises instead of passing
  // for a call without a result.
  if (response.LocalName() == "Fault") RaiseFault(response);
  if (!response.FirstChild()) return result;
  Node element = FindResultElement(response);
  result.present = true;
  result.nil = IsNil(element);
  if (!result.nil) result.text = element.Content();
  return result;
}

// Returns empty text for an answer that is not multipart/related or names no boundary; Invoke then
// reads the whole body as the envelope.
std::string BoundaryOf(std::string_view contentType) {
  if (!StartsWithIgnoringCase(contentType, "multipart/related")) return {};
  std::size_t pos = 0;
  while ((pos = contentType.find(';', pos)) != std::string_view::npos) {
    // The view runs to the end of the header, past later parameters, so the value is cut below at
    // its closing quote or the next semicolon.
    std::string_view param = Trim(contentType.substr(pos + 1));
    ++pos;
    if (!StartsWithIgnoringCase(param, "boundary=")) continue;
    param.remove_prefix(9);
    if (!param.empty() && param.front() == '"') {
      std::size_t close = param.find('"', 1);
      // For a quoted abc the closing quote is at index 4, so 3 characters are taken from index 1.
      // Without a closing quote, npos takes all the rest.
      return std::string(param.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    return std::string(param.substr(0, param.find(';')));
  }
  return {};
}

// Returns a view into the body, which must outlive it. A body without the delimiter comes back
// whole; one that breaks off within the part's headers gives an empty view.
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
  // A missing closing delimiter is tolerated: the part then runs to the end of the body.
  std::size_t end = next == std::string_view::npos ? body.size() : next;
  // The line break before a delimiter belongs to the delimiter, not to the part. One LF and one CR
  // before it are removed, so earlier empty lines stay in the content.
  if (end > content && body[end - 1] == '\n') --end;
  if (end > content && body[end - 1] == '\r') --end;
  return body.substr(content, end - content);
}

THTTPRIO::THTTPRIO(SoapInterfaceRegistration registration)
    : registration_(std::move(registration)) {}

SoapResult THTTPRIO::Invoke(const std::string& operation, const std::vector<SoapParam>& params,
                            bool secretResult) {
  if (traceHandler_) {
    // Secret parameters are handed to the trace both by element name and by value, added to the
    // values in traceSecretValues_.
    TraceSecrets secrets{{}, traceSecretValues_};
    for (const SoapParam& param : params) {
      if (!param.secret) continue;
      secrets.elements.push_back(param.name);
      secrets.values.push_back(ValueText(param));
    }
    http_.Trace = MakeHttpTrace(traceHandler_, traceOptions_, std::move(secrets), secretResult);
  } else {
    // Replaces the trace of an earlier call, which would otherwise stay in http_ after the handler
    // was taken away.
    http_.Trace = HttpTrace();
  }
  SoapRequest request;
  request.text = BuildSoapEnvelope(registration_.serviceNamespace, operation, params);
  // Nothing but the text is set so far: borrowed, streamed, tail and answer reach Execute as this
  // hook leaves them.
  if (OnBeforeExecute) OnBeforeExecute(operation, request);
  std::string action = registration_.soapActionTemplate;
  constexpr std::string_view kMarker = "%operationName%";
  // The first marker is replaced: "urn:demo#%operationName%" becomes "urn:demo#Login" for the
  // operation Login. A template without a marker is sent unchanged.
  if (std::size_t at = action.find(kMarker); at != std::string::npos) {
    action.replace(at, kMarker.size(), operation);
  }
  // The request carries the passwords and the session identifier, a login's answer the new
  // session identifier.
  std::optional<ClearedOnExit<char>> clearRequest(std::in_place, request.text);
  HttpResponse response = http_.Execute(
      action, {request.text, request.borrowed, request.streamed, request.tail}, request.answer);
  clearRequest.reset();  // no longer needed; freed before the answer is read
  // Must follow the reset above: the assignment gives up the text's buffer, which has to be zeroed
  // while it is still reachable.
  request = SoapRequest();
  std::optional<ClearedOnExit<char>> clearAnswer;
  // Declared after response, so it is destroyed first and zeroes a body that still exists.
  if (secretResult) clearAnswer.emplace(response.body);
  std::string boundary = BoundaryOf(response.contentType);
  if (OnAfterExecute) OnAfterExecute(operation, response.body);
  // Taken after the hook has had the body, since a change to that string could leave an earlier
  // view dangling.
  const std::string_view envelope =
      boundary.empty() ? std::string_view(response.body) : FirstMimePart(response.body, boundary);
  if (response.status == 500) RaiseServerError(response, envelope, URL());
  return AsAnswerFailure(response.status, [&] { return ReadSoapResponse(envelope); });
}

// The returned UTF-16 text is a second copy that the caller must clear if it is secret; just the
// UTF-8 one is wiped here. An absent or nil result gives empty text.
std::u16string THTTPRIO::InvokeText(const std::string& operation,
                                    const std::vector<SoapParam>& params, bool secretResult) {
  SoapResult result = Invoke(operation, params, secretResult);
  std::u16string text = ansi::Utf8ToUtf16(result.text);
  if (secretResult) ClearSecret(result.text);
  return text;
}

std::int32_t THTTPRIO::InvokeInteger(const std::string& operation,
                                     const std::vector<SoapParam>& params) {
  SoapResult result = Invoke(operation, params, false);
  // An answer without a result element counts as 0, while one whose text is no integer raises
  // EConvertError.
  if (!result.present) return 0;
  // Invoke hands back no HTTP status, so 0 is passed and a conversion failure gets its category
  // alone.
  return AsAnswerFailure(0, [&] { return ToInteger(result); });
}

}  // namespace eolvestra
