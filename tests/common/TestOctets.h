#pragma once
// Test contents that are the same on every run.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace eolvestra::test {

// Octets that do not deflate.
inline std::string RandomOctets(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(engine() & 0xFF);
  return out;
}

// Text that deflates well but not trivially, so the stream has dynamic Huffman blocks.
inline std::string WordText(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"racun ", "dobavnica ", "<vrstica>", "</vrstica>\n",
                                       "12,50 ", "EUR ",       "kolicina=", "\"3\" "};
  std::mt19937 engine(seed);
  std::string out;
  while (out.size() < size) out += kWords[engine() % std::size(kWords)];
  out.resize(size);
  return out;
}

}  // namespace eolvestra::test
