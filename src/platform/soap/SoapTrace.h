#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/SecureZero.h"
#include "platform/soap/SoapHttp.h"

// What the SOAP client shows of each exchange to a trace: the request and the answer with
// their start lines, headers and envelopes, attachments by their length, and passwords and
// the session identifier masked, unless the options ask for them; libcurl's notes, but for
// those that show one of its pointers.
namespace eolvestra {

// Values of EOLV_TRACE_* in the public header.
enum class TraceKind : int { Info = 0, Request = 1, Answer = 2 };

struct TraceOptions {
  bool attachments = false;  // show attachments' octets, not only their length
  bool secrets = false;      // show passwords and the session identifier
};

// Called on the calling thread, inside the call; `text` is UTF-8 (attachments as octets).
using TraceHandler = std::function<void(TraceKind kind, std::string_view text)>;

inline constexpr std::string_view kTraceMask = "********";

// What one call must not show: the content of these request elements (passwords, the
// session identifier) and these texts wherever they appear.
struct TraceSecrets {
  std::vector<std::string> elements;
  std::vector<std::string> values;  // UTF-8, as sent; cleared with it
  ~TraceSecrets() {
    for (std::string& value : values) ClearSecret(value);
  }
};

// `text` with the content of each `<name>...</name>` of `secrets.elements` and every
// occurrence of a value of `secrets.values` (as it is and XML-escaped) masked. Values
// shorter than four characters are left to the element rule: masking them everywhere would
// make the text unreadable.
std::string MaskSecrets(std::string text, const TraceSecrets& secrets);

// A multipart body with every part after the first (the envelope) reduced to its headers
// and "[N octets]".
std::string ShortenAttachments(std::string_view body, std::string_view boundary);

// The hooks of the HTTP node for one call of `operation`: each request and answer goes to
// `handler` masked and shortened as `options` say. `secretResult`: the answer's result is a
// secret too (login's session identifier).
// A record as a trace file shows it: each line behind "* " (notes), "> " (request) or
// "< " (answer), ending in LF.
std::string FormatTraceRecord(TraceKind kind, std::string_view text);

HttpTrace MakeHttpTrace(TraceHandler handler, TraceOptions options, TraceSecrets secrets,
                        bool secretResult);

}  // namespace eolvestra
