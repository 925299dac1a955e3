#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "Fault.h"
#include "platform/base/AsciiText.h"

namespace eolvestra::sandbox {
namespace {

// Part of what defines a hash: another count gives other octets for the same password and salt, so
// hashes stored before a change would no longer match.
constexpr int kPasswordIterations = 20000;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) {
    throw Fault(Fault::Code::Server, "The random source failed");
  }
  return out;
}

std::string HexEncode(std::string_view octets) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(octets.size() * 2);
  for (unsigned char c : octets) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string RandomHex(size_t count) {
  return HexEncode(RandomBytes(count));
}

std::string NewSessionId() {
  const std::string hex = ascii::ToUpper(RandomHex(16));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string Sha256(std::string_view octets) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int size = 0;
  if (EVP_Digest(octets.data(), octets.size(), md.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw Fault(Fault::Code::Server, "SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char*>(md.data()), size);
}

// PBKDF2 with HMAC-SHA-256, giving 32 raw octets. The same password and salt give the same result,
// so a check hashes again with the stored salt and compares.
std::string HashPassword(std::string_view password, std::string_view salt) {
  std::string out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                        kPasswordIterations, EVP_sha256(), int(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw Fault(Fault::Code::Server, "Password hashing failed");
  }
  return out;
}

// CRYPTO_memcmp needs equal lengths, hence the size test in front of it.
bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Base64Encode(std::string_view octets) {
  std::string out;
  out.reserve((octets.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < octets.size(); i += 3) {
    unsigned v = unsigned(static_cast<unsigned char>(octets[i])) << 16 |
                 unsigned(static_cast<unsigned char>(octets[i + 1])) << 8 |
                 static_cast<unsigned char>(octets[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two octets are left over. "M" (77) becomes 19 and 16, which is "TQ", and then "=="
  // fills the group.
  size_t rest = octets.size() - i;
  if (rest) {
    unsigned v = unsigned(static_cast<unsigned char>(octets[i])) << 16;
    if (rest == 2) v |= unsigned(static_cast<unsigned char>(octets[i + 1])) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  size_t padding = 0;
  size_t symbols = 0;
  for (unsigned char c : text) {
    if (ascii::IsSpace(static_cast<char>(c))) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0 || padding) return std::nullopt;  // padding only at the end
    ++symbols;
    // At most 6 bits wait between rounds; older ones drift out at the top. For "TQ==", 19 then 16
    // make 1232 with 12 bits, and 1232 >> 4 is 77, "M".
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // A lone last symbol holds 6 bits, too few for an octet. Padding may be absent but must complete
  // the group if present: "TQ" and "TQ==" pass, "TQ=" does not.
  if (symbols % 4 == 1 || padding > 2 || (padding && (symbols + padding) % 4)) return std::nullopt;
  return out;
}

}  // namespace eolvestra::sandbox
