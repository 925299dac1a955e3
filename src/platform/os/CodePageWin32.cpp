/*
 * Turns a code page name in iconv's style into the number Windows uses and has Windows decode its
 * bytes one by one. CodePageNumber works on the name alone; SystemCodePage then checks that
 * Windows knows the number and that the page is single-byte before it fills the table. A byte left
 * at 0 counts as undefined.
 */
#include <windows.h>

#include <charconv>
#include <optional>
#include <string>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/CodePage.h"

namespace eolvestra::ansi {
namespace {

// The whole text must be digits that fit a UINT: "1250" gives 1250, while "1250X", an empty text
// and an overflowing number give nothing.
std::optional<UINT> Number(std::string_view digits) {
  UINT value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

// Windows numbers its code pages; the library names them as iconv does.
std::optional<UINT> CodePageNumber(std::string_view name) {
  const std::string upper = ascii::ToUpper(name);
  static constexpr struct {
    std::string_view name;
    UINT number;
  } named[] = {{"US-ASCII", 20127},  {"ASCII", 20127},   {"KOI8-R", 20866}, {"KOI8-U", 21866},
               {"MACINTOSH", 10000}, {"SHIFT_JIS", 932}, {"GBK", 936},      {"BIG5", 950},
               {"EUC-KR", 51949},    {"EUC-JP", 20932},  {"UTF-8", 65001},  {"UTF-7", 65000}};
  for (const auto& entry : named) {
    if (upper == entry.name) return entry.number;
  }
  for (std::string_view prefix : {"WINDOWS-", "CP", "IBM"}) {
    // The first prefix that fits decides: "CP1250" and "WINDOWS-1250" both give 1250, and "CPX" is
    // refused without trying further.
    if (upper.rfind(prefix, 0) == 0) return Number(std::string_view(upper).substr(prefix.size()));
  }
  for (std::string_view prefix : {"ISO-8859-", "ISO_8859-", "ISO8859-"}) {
    if (upper.rfind(prefix, 0) == 0) {
      auto part = Number(std::string_view(upper).substr(prefix.size()));
      // "ISO-8859-2" gives 28590 + 2 = 28592.
      if (part && *part >= 1 && *part <= 16) return 28590 + *part;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

ByteCharacters SystemCodePage(std::string_view name) {
  const std::optional<UINT> number = CodePageNumber(name);
  CPINFOEXW info{};
  // The order matters: the number is read only once it is known to exist.
  if (!number || !::IsValidCodePage(*number) || !::GetCPInfoExW(*number, 0, &info)) {
    throw Error("Unknown code page \"" + std::string(name) + "\"", FailureCategory::Input);
  }
  if (info.MaxCharSize != 1) {
    throw Error("Code page \"" + std::string(name) + "\" is not a single-byte code page",
                FailureCategory::Input);
  }
  // Windows maps a byte its code page leaves undefined (0x81 in windows-1250) to the C1
  // control of the same value, where iconv reports it undefined. Only the ISO-8859 family
  // really defines 0x80..0x9F as those controls.
  const bool c1Defined = *number >= 28591 && *number <= 28605;
  ByteCharacters characters{};
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t wide[2] = {};
    // MB_ERR_INVALID_CHARS makes the call fail on an invalid byte instead of putting a substitute
    // character into the table.
    if (::MultiByteToWideChar(*number, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2) != 1) continue;
    if (!c1Defined && b >= 0x80 && b <= 0x9F && wide[0] == static_cast<wchar_t>(b)) continue;
    characters[b] = static_cast<char16_t>(wide[0]);
  }
  return characters;
}

}  // namespace eolvestra::ansi
