#pragma once
#include <string>
#include <string_view>

// The encoding a text in a std::string has, named wherever text crosses from one layer to
// another. The library carries text as 8-bit in the current code page (AnsiText.h); XML,
// messages and failures are UTF-8; wide text is std::u16string (UTF-16). Documents,
// attachments and file contents are octets in a plain std::string and are never converted.
namespace eolvestra {

using AnsiString = std::string;
using AnsiStringView = std::string_view;
using Utf8String = std::string;
using Utf8StringView = std::string_view;

}  // namespace eolvestra
