// Coded password text. The first octet gives the length of the key that follows it.
#include <algorithm>

#include "FuzzSupport.h"
#include "support/Kodiranje.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = eolvestra::fuzz::AsText(data, size);
  if (input.empty()) return 0;
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]), size - 1);
  std::string_view key = input.substr(1, length);
  std::string_view coded = input.substr(1 + length);
  std::string plain = eolvestra::DecodeText(coded, key);
  // Two letters make one byte.
  if (plain.size() > coded.size() / 2) __builtin_trap();
  // What codes back must decode to itself.
  std::string again = eolvestra::DecodeText(eolvestra::CodeText(plain, key), key);
  if (again != plain) __builtin_trap();
  return 0;
}
