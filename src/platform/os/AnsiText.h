#pragma once
#include <string>
#include <string_view>

#include "platform/base/TextEncoding.h"

// The process-wide 8-bit code page and the conversions between 8-bit, UTF-16 and UTF-8 text.
// 8-bit text is std::string in the current code page; wide text is UTF-16 in std::u16string.
namespace eolvestra::ansi {

// Wide to 8-bit: characters the code page lacks, and unpaired surrogates, become "?".
AnsiString ToAnsi(std::u16string_view wide);
// 8-bit to wide. Bytes the code page leaves undefined map to private code points that
// ToAnsi maps back, so 8-bit -> wide -> 8-bit is the identity for every byte.
std::u16string ToWide(AnsiStringView ansi);

// Selects the code page by its iconv name (e.g. "windows-1250", "ISO-8859-2"). An unknown
// or multi-byte code page throws Error and keeps the current one.
void SetCodePage(std::string_view name);
std::string CodePage();

// True when the text reads the same as 8-bit and as UTF-8: plain ASCII under a code page
// that keeps ASCII. Then both conversions below are plain copies.
bool IsSameInUtf8(AnsiStringView text);

// Unicode helpers for the XML layer. Invalid sequences become U+FFFD.
Utf8String Utf16ToUtf8(std::u16string_view wide);
std::u16string Utf8ToUtf16(Utf8StringView utf8);
Utf8String AnsiToUtf8(AnsiStringView ansi);
// Characters the code page lacks become "?".
AnsiString Utf8ToAnsi(Utf8StringView utf8);

}  // namespace eolvestra::ansi
