#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// MIME framing of SOAP messages with attachments, read the way a standard MIME reader
// reads it: a delimiter line starts a line, and the line break before it belongs to it.
namespace eolvestra::sandbox {

struct ContentType {
  std::string mediaType;                      // "type/subtype", lower case
  std::map<std::string, std::string> params;  // names lower case, values unquoted
  std::string Param(const std::string& name) const;
};

// Throws a client fault naming what is malformed.
ContentType ParseContentType(std::string_view value);

struct MimePart {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // transfer encoding already undone
  // Value of the first header of that name (any letter case), empty when absent.
  std::string Header(std::string_view name) const;
};

std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary);

// What a POST carries: the SOAP envelope and, for multipart requests, the other parts.
struct RequestBody {
  std::string envelope;
  std::vector<MimePart> parts;  // all parts, the envelope's emptied
  size_t root = 0;              // the envelope's part
};

// Accepts text/xml and multipart/related (envelope part chosen by "start", else the
// first part).
RequestBody ReadRequestBody(std::string_view contentType, std::string_view body);

// The request's document: without a reference the first part beside the envelope (empty
// when there is none); with one, the part of that Content-Id, which must be the only part
// beside the envelope. Throws a client fault naming what does not fit.
std::string TakeAttachment(RequestBody& request, const std::optional<std::string>& reference);

struct MultipartAnswer {
  std::string contentType;
  std::string body;
};

// The envelope as the first part, the attachment as the second. The boundary begins
// "----=_Part_" and is chosen so that it occurs in neither part.
MultipartAnswer BuildMultipartAnswer(std::string_view envelope, std::string_view attachment,
                                     std::string_view attachmentId);

}  // namespace eolvestra::sandbox
