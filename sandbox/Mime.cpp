/*
 * Reads a request body into the SOAP envelope and its MIME parts, and builds the multipart answer
 * that carries a document. ReadRequestBody picks the path by media type: plain XML is the envelope
 * itself, while a multipart body is split at its boundary, each part is parsed and decoded, and
 * the envelope's part is found through the start parameter. TakeAttachment is called afterwards on
 * the result and moves the document out of it. Malformed input leaves as a Fault that names the
 * part or header at fault.
 */
#include "Mime.h"

#include <algorithm>
#include <cstring>

#include "Crypto.h"
#include "Fault.h"
#include "platform/base/AsciiText.h"

namespace eolvestra::sandbox {
namespace {

using ascii::ToLower;
using ascii::Trim;

constexpr size_t kMaxBoundary = 200;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // The range test also keeps out NUL, which strchr would otherwise find at the end of its list.
  return u > 32 && u < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// A cursor over one header value. Peek does not check the range, so callers test AtEnd first;
// Token returns an empty string when no token character follows, and callers decide whether that
// is an error.
class ParamReader {
 public:
  explicit ParamReader(std::string_view text) : s_(text) {}

  void SkipBlanks() {
    while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }
  void Advance() { ++pos_; }

  std::string Token() {
    size_t start = pos_;
    while (pos_ < s_.size() && IsTokenChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // Must be called with the cursor on the opening quote, which the loop's first step skips. A
  // backslash makes the next character literal, so a\"b inside the quotes reads as a"b; the cursor
  // ends after the closing quote.
  std::string Quoted() {
    std::string out;
    for (++pos_; pos_ < s_.size(); ++pos_) {
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\' && pos_ + 1 < s_.size()) c = s_[++pos_];
      out += c;
    }
    ThrowClientFault("Unterminated quoted value in Content-Type");
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// A delimiter counts only at the very start of the body or right after a line feed.
size_t FindDelimiter(std::string_view body, std::string_view delimiter, size_t from) {
  // A match in the middle of a line is content, so the search resumes one octet further on.
  for (size_t p = body.find(delimiter, from); p != std::string_view::npos;
       p = body.find(delimiter, p + 1)) {
    if (p == 0 || body[p - 1] == '\n') return p;
  }
  return std::string_view::npos;
}

// Taken by value so that an unencoded body is handed on without a copy. No encoding header means
// the body is used as it is; index counts from 1 and serves only the fault texts.
std::string Decode(std::string body, const std::string& encoding, size_t index) {
  std::string e = ToLower(Trim(encoding));
  if (e.empty() || e == "binary" || e == "8bit" || e == "7bit") return body;
  if (e == "base64") {
    auto decoded = Base64Decode(body);
    if (!decoded) {
      ThrowClientFault("MIME part " + std::to_string(index) + " is not valid base64");
    }
    return *decoded;
  }
  ThrowClientFault("Unsupported Content-Transfer-Encoding '" + encoding + "' in MIME part " +
                   std::to_string(index));
}

MimePart ParsePart(std::string_view text, size_t index) {
  MimePart part;
  if (text.empty()) return part;  // no headers, no content
  size_t pos = 0;
  for (;;) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) {
      ThrowClientFault("MIME part " + std::to_string(index) +
                       " has no blank line after its headers");
    }
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    if (line.empty()) break;
    // The value so far and the trimmed continuation are joined by one space. On the very first
    // line there is no header to continue, so an indented line there is read as a header itself.
    if (IsBlank(line.front()) && !part.headers.empty()) {  // folded continuation
      part.headers.back().second += " " + std::string(Trim(line));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      ThrowClientFault("MIME part " + std::to_string(index) + " has a malformed header line");
    }
    part.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                              std::string(Trim(line.substr(colon + 1))));
  }
  // pos is now just past the blank line and may equal the text's length, which gives an empty
  // body. The headers must be complete by here, since they name the encoding.
  part.body =
      Decode(std::string(text.substr(pos)), part.Header("Content-Transfer-Encoding"), index);
  return part;
}

std::string StripAngles(std::string_view id) {
  id = Trim(id);
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  return std::string(id);
}

// Without a start parameter the first part is the envelope; index 0 exists because SplitMultipart
// refuses a body with no parts. Angle brackets are dropped on both sides, so start=a matches a
// Content-Id of <a>.
size_t EnvelopeIndex(const std::vector<MimePart>& parts, const std::string& start) {
  if (start.empty()) return 0;
  std::string wanted = StripAngles(start);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (StripAngles(parts[i].Header("Content-Id")) == wanted) return i;
  }
  ThrowClientFault("No MIME part has the Content-Id named by the start parameter (" + start + ")");
}

RequestBody ReadMultipart(const ContentType& type, std::string_view body) {
  std::string boundary = type.Param("boundary");
  if (boundary.empty()) ThrowClientFault("multipart/related request without a boundary parameter");
  std::string rootType = ToLower(type.Param("type"));
  if (!rootType.empty() && rootType != "text/xml") {
    ThrowClientFault("Unsupported multipart/related type '" + type.Param("type") +
                     "'; expected text/xml");
  }
  std::vector<MimePart> parts = SplitMultipart(body, boundary);
  size_t root = EnvelopeIndex(parts, type.Param("start"));
  std::string rootContentType = parts[root].Header("Content-Type");
  if (!rootContentType.empty() && ParseContentType(rootContentType).mediaType != "text/xml") {
    ThrowClientFault("The SOAP part has Content-Type '" + rootContentType + "'; expected text/xml");
  }
  // Braced initialisers run from left to right, so the envelope is moved out of its part before
  // the vector itself moves. The emptied part keeps its place, so root and the part numbers in
  // later faults stay right.
  RequestBody request{std::move(parts[root].body), std::move(parts), root};
  // A moved-from string has no specified content, so it is emptied explicitly.
  request.parts[root].body.clear();
  return request;
}

}  // namespace

// Names are stored in lower case, so name must be lower case too. An absent parameter and an empty
// one look the same to the caller.
std::string ContentType::Param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

ContentType ParseContentType(std::string_view value) {
  ParamReader r(value);
  ContentType type;
  r.SkipBlanks();
  std::string major = r.Token();
  if (major.empty() || r.AtEnd() || r.Peek() != '/') {
    ThrowClientFault("Malformed Content-Type '" + std::string(value) + "'");
  }
  r.Advance();
  std::string minor = r.Token();
  if (minor.empty()) ThrowClientFault("Malformed Content-Type '" + std::string(value) + "'");
  type.mediaType = ToLower(major + "/" + minor);
  for (;;) {
    r.SkipBlanks();
    if (r.AtEnd()) break;
    if (r.Peek() != ';') ThrowClientFault("Malformed Content-Type '" + std::string(value) + "'");
    r.Advance();
    r.SkipBlanks();
    // A semicolon with nothing after it is accepted.
    if (r.AtEnd()) break;
    std::string name = ToLower(r.Token());
    r.SkipBlanks();
    if (name.empty() || r.AtEnd() || r.Peek() != '=') {
      ThrowClientFault("Malformed parameter in Content-Type '" + std::string(value) + "'");
    }
    r.Advance();
    r.SkipBlanks();
    std::string v = !r.AtEnd() && r.Peek() == '"' ? r.Quoted() : r.Token();
    // emplace keeps the first value when a parameter is repeated.
    type.params.emplace(name, v);
  }
  return type;
}

// Header names match in any letter case; the first match wins, and a missing header gives an empty
// string.
std::string MimePart::Header(std::string_view name) const {
  std::string wanted = ToLower(name);
  for (const auto& [n, v] : headers) {
    if (ToLower(n) == wanted) return v;
  }
  return {};
}

std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary) {
  if (boundary.size() > kMaxBoundary || boundary.find_first_of("\r\n") != std::string_view::npos) {
    ThrowClientFault("Invalid multipart boundary");
  }
  const std::string delimiter = "--" + std::string(boundary);
  size_t pos = FindDelimiter(body, delimiter, 0);
  if (pos == std::string_view::npos) {
    ThrowClientFault("The multipart body has no delimiter line for its boundary \"" +
                     std::string(boundary) + "\"");
  }
  std::vector<MimePart> parts;
  for (;;) {
    size_t q = pos + delimiter.size();
    // q is at most the body's size, where substr yields an empty view instead of throwing.
    // Whatever follows the closing delimiter is ignored.
    if (body.substr(q, 2) == "--") break;  // closing delimiter
    while (q < body.size() && IsBlank(body[q])) ++q;
    if (body.substr(q, 2) == "\r\n") {
      q += 2;
    } else if (body.substr(q, 1) == "\n") {
      q += 1;
    } else {
      ThrowClientFault("The delimiter line before MIME part " + std::to_string(parts.size() + 1) +
                       " does not end with a line break");
    }
    size_t next = FindDelimiter(body, delimiter, q);
    if (next == std::string_view::npos) {
      ThrowClientFault("MIME part " + std::to_string(parts.size() + 1) +
                       " is not followed by a delimiter line; the closing \"" + delimiter +
                       "--\" is missing");
    }
    // The line break before the delimiter belongs to the delimiter.
    size_t end = next > q ? next - 1 : q;
    // With boundary b, the body "--b\r\nA: 1\r\n\r\nhi\r\n--b--" has q = 5 and next = 17; end goes
    // to 16, then to 15, so the part ends right after "hi". The test end > q keeps an empty part
    // from reaching back into its delimiter line.
    if (end > q && body[end - 1] == '\r') --end;
    parts.push_back(ParsePart(body.substr(q, end - q), parts.size() + 1));
    pos = next;
  }
  if (parts.empty()) ThrowClientFault("The multipart body has no parts");
  return parts;
}

RequestBody ReadRequestBody(std::string_view contentType, std::string_view body) {
  if (Trim(contentType).empty()) {
    ThrowClientFault("The request has no Content-Type; expected text/xml or multipart/related");
  }
  ContentType type = ParseContentType(contentType);
  if (type.mediaType == "text/xml") return RequestBody{std::string(body), {}, 0};
  if (type.mediaType == "multipart/related") return ReadMultipart(type, body);
  if (type.mediaType == "application/soap+xml") {
    // A fault code of its own tells a SOAP 1.2 client that the version is the trouble, not the
    // request.
    throw Fault(Fault::Code::VersionMismatch,
                "SOAP 1.2 is not supported; send SOAP 1.1 as text/xml or multipart/related");
  }
  ThrowClientFault("Unsupported Content-Type '" + type.mediaType +
                   "'; expected text/xml or multipart/related");
}

// Returns the document's octets, moved out of the request, so call it once per request. Without a
// reference it takes the first part that is not the envelope, or gives an empty string if there is
// none. A reference is compared exactly, without its cid: prefix or angle brackets.
std::string TakeAttachment(RequestBody& request, const std::optional<std::string>& reference) {
  const size_t count = request.parts.size();
  if (!reference) {
    for (size_t i = 0; i < count; ++i) {
      if (i != request.root) return std::move(request.parts[i].body);
    }
    return {};
  }
  std::optional<size_t> named;
  for (size_t i = 0; i < count; ++i) {
    if (i != request.root && StripAngles(request.parts[i].Header("Content-Id")) == *reference) {
      named = i;
      break;
    }
  }
  if (!named) {
    ThrowClientFault("The document element refers to cid:" + *reference +
                     ", but no MIME part beside the envelope has the Content-Id <" + *reference +
                     ">");
  }
  // This runs after the search so that an unknown reference is reported first. It also refuses a
  // second part with the same Content-Id, since only the first match is named.
  for (size_t i = 0; i < count; ++i) {
    if (i != request.root && i != *named) {
      ThrowClientFault("MIME part " + std::to_string(i + 1) +
                       " is not the one the document element refers to; a request carries one "
                       "document");
    }
  }
  return std::move(request.parts[*named].body);
}

MultipartAnswer BuildMultipartAnswer(std::string_view envelope, std::string_view attachment,
                                     std::string_view attachmentId) {
  std::string boundary;
  // Neither payload is encoded, so a boundary occurring inside one could end its part early;
  // another is drawn until both are free of it.
  do {
    boundary = "----=_Part_" + RandomHex(16);
  } while (envelope.find(boundary) != std::string_view::npos ||
           attachment.find(boundary) != std::string_view::npos);
  const std::string rootId = "<soap-envelope>";
  std::string body;
  // The 400 octets leave room for the delimiters and part headers, so that appending a large
  // document seldom reallocates.
  body.reserve(envelope.size() + attachment.size() + 400);
  body += "--" + boundary + "\r\n";
  body += "Content-Type: text/xml; charset=UTF-8\r\n";
  body += "Content-Transfer-Encoding: binary\r\n";
  body += "Content-Id: " + rootId + "\r\n\r\n";
  body += envelope;
  body += "\r\n--" + boundary + "\r\n";
  body += "Content-Type: application/octet-stream\r\n";
  body += "Content-Transfer-Encoding: binary\r\n";
  body += "Content-Id: <" + std::string(attachmentId) + ">\r\n\r\n";
  body += attachment;
  // The line break before each delimiter belongs to the delimiter, so the attachment's own octets
  // arrive unchanged.
  body += "\r\n--" + boundary + "--\r\n";
  // The start value must equal the first part's Content-Id. The boundary is quoted because it
  // contains "=", which a bare token may not.
  return MultipartAnswer{"multipart/related; type=\"text/xml\"; start=\"" + rootId +
                             "\"; boundary=\"" + boundary + "\"",
                         std::move(body)};
}

}  // namespace eolvestra::sandbox
