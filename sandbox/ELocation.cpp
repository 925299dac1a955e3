#include "ELocation.h"

#include <cctype>

#include "platform/base/AsciiText.h"

namespace eolvestra::sandbox {
namespace {

using ascii::Trim;

bool IsAlpha(char c) {
  // The limit of 128 keeps out letters that isalpha may accept in some locales.
  return std::isalpha(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 128;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> CanonicalELocation(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.size() >= 2 && (s[0] == 'C' || s[0] == 'c') && s[1] == ':') s.remove_prefix(2);
  std::string prefix = "SI";
  if (s.size() >= 2 && IsAlpha(s[0]) && IsAlpha(s[1])) {
    prefix = ascii::ToUpper(s.substr(0, 2));
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 20) return std::nullopt;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
  }
  return "C:" + prefix + std::string(s);
}

// Relies on the canonical form's four leading characters.
std::string TaxNumberOf(std::string_view eLocation) {
  return eLocation.size() > 4 ? std::string(eLocation.substr(4)) : std::string();
}

}  // namespace eolvestra::sandbox
