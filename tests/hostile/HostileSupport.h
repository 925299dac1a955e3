#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/TestOctets.h"
#include "pack/PackTestSupport.h"
#include "pack/UZipUtils.h"

namespace eolvestra::test {

// A zip of the given entries, in order, written by the pack archive itself.
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  return PackWith(entries);
}

inline std::string DataFile(const std::string& name) {
  return std::string(EOLV_TEST_DATA) + "/hostile/" + name;
}

}  // namespace eolvestra::test
