#pragma once
#include <string_view>

namespace eolvestra {

// The name of a file without its directory part: the text after the last backslash, colon
// or slash. Names from Windows hosts carry the first two, names from everywhere else the
// last; an entry name keeps none of them, so it can never point into a folder.
inline std::string_view FileNameWithoutDirectory(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace eolvestra
