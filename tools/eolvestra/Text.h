#pragma once
#include <optional>
#include <string>
#include <string_view>

// UTF-8 on the command line and the terminal, UTF-16 at the library interface.
namespace eolvestra::cli {

// Empty optional when `text` is not valid UTF-8.
std::optional<std::u16string> ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Takes a library-allocated string, frees it and returns its UTF-8 text ("" for NULL).
std::string TakeLibraryString(char16_t* text);

// ASCII letter case is ignored, as the library matches method and parameter names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace eolvestra::cli
