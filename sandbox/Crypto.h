#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eolvestra::sandbox {

// Octets from the system's cryptographic random source.
std::string RandomBytes(size_t count);
// Lower-case hex of count random octets.
std::string RandomHex(size_t count);
// A random identifier in the usual 8-4-4-4-12 upper-case hex form.
std::string NewSessionId();

std::string HexEncode(std::string_view octets);
std::string Sha256(std::string_view octets);
// Slow salted hash for stored passwords.
std::string HashPassword(std::string_view password, std::string_view salt);
// Comparison whose time does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

std::string Base64Encode(std::string_view octets);
// Accepts white space between characters and missing padding; empty on malformed input.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace eolvestra::sandbox
