#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eolvestra::sandbox {

// "C:", a two-letter tax prefix and the tax number's digits. The service accepts any of
// "C:SI12345678", "SI12345678" and "12345678" (prefix SI when none is given) and always
// answers with the full form.
std::optional<std::string> CanonicalELocation(std::string_view text);
// The digits of a canonical e-location.
std::string TaxNumberOf(std::string_view eLocation);

}  // namespace eolvestra::sandbox
