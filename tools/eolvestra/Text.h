#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiText.h"

// UTF-8 on the command line and the terminal, UTF-16 at the library interface.
namespace eolvestra::cli {

// Empty optional when `text` is not valid UTF-8.
std::optional<std::u16string> ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Takes a library-allocated string, frees it and returns its UTF-8 text ("" for NULL).
std::string TakeLibraryString(char16_t* text);

// The words of `text` on lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> WrapWords(std::string_view text, std::size_t width);

// ASCII letter case is ignored, as the library matches method and parameter names.
using ascii::EqualsIgnoringCase;

}  // namespace eolvestra::cli
