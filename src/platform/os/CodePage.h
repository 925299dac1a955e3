#pragma once
#include <array>
#include <string_view>

// The system's knowledge of one single-byte code page: iconv on Linux, the Windows code-page
// functions on Windows. AnsiText builds its conversion tables from this.
namespace eolvestra::ansi {

// For each byte, the one UTF-16 unit it stands for, or 0 where the code page leaves it
// undefined (byte 0 is always 0). Throws Error naming the code page when it is unknown or
// not a single-byte one.
using ByteCharacters = std::array<char16_t, 256>;
ByteCharacters SystemCodePage(std::string_view name);

}  // namespace eolvestra::ansi
