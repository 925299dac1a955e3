/*
 * Converts text between UTF-8 and UTF-16 and wraps it into lines. The two directions treat bad
 * input differently: ToUtf16 gives up at the first sequence DecodeOne rejects, while ToUtf8 always
 * yields a string, putting a replacement character where a surrogate has no partner.
 * TakeLibraryString builds on ToUtf8 and also ends the life of the buffer it is given.
 */
#include "Text.h"

#include <utility>

#include <cstdint>

#include "eOlvestraSOAP/eOlvestraSOAP.h"

namespace eolvestra::cli {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Left over are continuation bytes (80 to BF), C0 and C1, which could only start overlong forms,
  // and F5 upwards, which would pass U+10FFFF.
  return 0;
}

// Advances `pos` past the sequence only on success. E2 82 AC: the lead gives 2, then 0x82, then
// 0x20AC, the euro sign.
std::optional<char32_t> DecodeOne(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const int length = SequenceLength(lead);
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // The minimum is indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  pos += length;
  return code;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto code = DecodeOne(text, pos);
    if (!code) return std::nullopt;
    if (*code < 0x10000) {
      out += static_cast<char16_t>(*code);
    } else {
      // U+1F600 leaves v = 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
      const char32_t v = *code - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const bool paired = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      // The `++i` consumes the low half, so the loop doesn't see it again as unpaired; without a
      // partner only the one unit is replaced.
      code = paired ? 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00) : kReplacement;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string TakeLibraryString(char16_t* text) {
  if (text == nullptr) return {};
  std::string out = ToUtf8(text);
  // The text is converted before this because the buffer is gone afterwards; the caller must not
  // use the pointer again.
  eolv_FreeString(text);
  return out;
}

std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The 1 is the joining space. With width 5, "aa bb cc" gives "aa bb" (2 + 1 + 2 fits) and then
    // "cc".
    if (!line.empty() && line.size() + 1 + word.size() > width)
      lines.push_back(std::exchange(line, {}));
    if (!line.empty()) line += ' ';
    line += word;
    // Stops at the last word; npos + 1 wraps to 0, so remove_prefix would drop nothing and the
    // loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace eolvestra::cli
