#include "platform/soap/SoapTrace.h"

#include <algorithm>

#include "platform/soap/SoapClient.h"

namespace eolvestra {
namespace {

constexpr std::size_t kShortestMaskedValue = 4;

std::string XmlEscaped(std::string_view text) {
  std::string out;
  AppendXmlEscaped(out, text);
  return out;
}

void ReplaceAll(std::string& text, std::string_view what) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + kTraceMask.size())) {
    text.replace(at, what.size(), kTraceMask);
  }
}

void MaskElement(std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) return;
    text.replace(at, end - at, kTraceMask);
    at += kTraceMask.size() + close.size();
  }
}

std::string Joined(std::string_view head, std::string_view body) {
  std::string text;
  text.reserve(head.size() + body.size());
  text.assign(head).append(body);
  return text;
}

// libcurl's notes that show one of its pointers ("Found bundle for host: 0x55d0c3e1a2b0"):
// an address tells the reader nothing and differs from run to run.
bool ShowsPointer(std::string_view note) {
  constexpr std::size_t kPointerDigits = 8;  // a 32-bit address has eight
  constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";
  for (std::size_t at = note.find("0x"); at != std::string_view::npos;
       at = note.find("0x", at + 2)) {
    const std::size_t end = std::min(note.find_first_not_of(kHexDigits, at + 2), note.size());
    if (end - (at + 2) >= kPointerDigits) return true;
  }
  return false;
}

std::string Attachment(std::uint64_t size) {
  return "[attachment: " + std::to_string(size) + " octets]";
}

// The request body as a trace shows it: the attachment by its length unless asked for.
std::string RequestBody(const HttpBody& body, bool attachments) {
  const std::uint64_t size = body.middle.size() + (body.source ? body.source->Size() : 0);
  // All the room at once: a buffer outgrown would be given back with the envelope in it.
  std::string text;
  text.reserve(body.head.size() + body.tail.size() + 64 +
               (attachments ? static_cast<std::size_t>(size) : 0));
  text.assign(body.head);
  if (!attachments) {
    if (size != 0) text += Attachment(size);
  } else {
    text.append(body.middle);
    if (HttpBodySource* source = body.source) {
      char chunk[64 * 1024];
      for (std::uint64_t at = 0; at < source->Size();) {
        const std::size_t n = source->ReadAt(at, chunk, sizeof chunk);
        if (n == 0) break;
        text.append(chunk, n);
        at += n;
      }
    }
  }
  text.append(body.tail);
  return text;
}

}  // namespace

std::string MaskSecrets(std::string text, const TraceSecrets& secrets) {
  for (const std::string& name : secrets.elements) MaskElement(text, name);
  for (const std::string& value : secrets.values) {
    if (value.size() < kShortestMaskedValue) continue;
    ReplaceAll(text, value);
    std::string escaped = XmlEscaped(value);
    ReplaceAll(text, escaped);
    ClearSecret(escaped);
  }
  return text;
}

std::string ShortenAttachments(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t first = body.find(delimiter);
  if (boundary.empty() || first == std::string_view::npos) return std::string(body);
  std::size_t second = body.find(delimiter, first + delimiter.size());
  std::string out(body.substr(0, second));
  while (second != std::string_view::npos) {
    const std::size_t headersEnd = body.find("\r\n\r\n", second);
    const std::size_t next = body.find(delimiter, second + delimiter.size());
    if (headersEnd == std::string_view::npos ||
        (next != std::string_view::npos && headersEnd > next)) {
      out.append(body.substr(second, next == std::string_view::npos ? next : next - second));
    } else {
      const std::size_t contentEnd = next == std::string_view::npos ? body.size() : next;
      const std::size_t content = headersEnd + 4;
      out.append(body.substr(second, content - second));
      // The CR LF before the next delimiter belongs to it.
      std::size_t length = contentEnd - content;
      if (next != std::string_view::npos && length >= 2) length -= 2;
      out.append("[" + std::to_string(length) + " octets]\r\n");
    }
    second = next;
  }
  return out;
}

std::string FormatTraceRecord(TraceKind kind, std::string_view text) {
  const char* prefix = kind == TraceKind::Request ? "> " : kind == TraceKind::Answer ? "< " : "* ";
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(prefix).append(line).append("\n");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

HttpTrace MakeHttpTrace(TraceHandler handler, TraceOptions options, TraceSecrets secrets,
                        bool secretResult) {
  struct Shared {
    TraceHandler handler;
    TraceOptions options;
    TraceSecrets secrets;
    bool secretResult;
    // The texts it is made from are cleared by the caller. A mask grows a value of four
    // octets to eight at most, so room for twice the text means no buffer that still holds
    // a secret is given back.
    std::string Masked(std::string_view raw) const {
      std::string text;
      text.reserve(options.secrets ? raw.size() : 2 * raw.size() + kTraceMask.size());
      text.assign(raw);
      return options.secrets ? text : MaskSecrets(std::move(text), secrets);
    }
  };
  auto shared = std::make_shared<Shared>(
      Shared{std::move(handler), options, std::move(secrets), secretResult});
  HttpTrace trace;
  trace.wholeAnswers = options.attachments;
  trace.info = [shared](std::string_view text) {
    if (!ShowsPointer(text)) shared->handler(TraceKind::Info, text);
  };
  trace.request = [shared](std::string_view head, const HttpBody& body) {
    std::string shown = RequestBody(body, shared->options.attachments);
    const ClearedOnExit clearShown(shown);
    std::string raw = Joined(head, shown);
    const ClearedOnExit clearRaw(raw);
    shared->handler(TraceKind::Request, shared->Masked(raw));
  };
  trace.answer = [shared](std::string_view head, std::string_view body,
                          std::string_view contentType) {
    const std::string boundary = BoundaryOf(contentType);
    if (shared->secretResult && !shared->options.secrets) {
      // The identifier a login hands out is known only once its answer is read.
      try {
        SoapResult result =
            ReadSoapResponse(boundary.empty() ? body : FirstMimePart(body, boundary));
        if (!result.text.empty()) shared->secrets.values.push_back(result.text);
        ClearSecret(result.text);
      } catch (...) {
        // not an answer with a result: nothing more to mask
      }
    }
    std::string shown =
        shared->options.attachments ? std::string(body) : ShortenAttachments(body, boundary);
    const ClearedOnExit clearShown(shown);
    std::string raw = Joined(head, shown);
    const ClearedOnExit clearRaw(raw);
    shared->handler(TraceKind::Answer, shared->Masked(raw));
  };
  return trace;
}

}  // namespace eolvestra
