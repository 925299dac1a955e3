#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pack/PackTestSupport.h"
#include "pack/UZipUtils.h"

namespace eolvestra::test {

// A zip of the given entries, in order, written by the pack archive itself.
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  return PackWith(entries);
}

// The same octets on every run.
inline std::string RandomOctets(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(engine() & 0xFF);
  return out;
}

inline std::string DataFile(const std::string& name) {
  return std::string(EOLV_TEST_DATA) + "/hostile/" + name;
}

}  // namespace eolvestra::test
