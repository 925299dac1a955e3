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

// The folder part of a host's path, up to and including its last separator; empty for a
// bare name. Linux separates at the slash only; Windows also at the backslash and at the
// colon of a drive.
inline std::string_view FolderOfPath(std::string_view path) {
#if defined(_WIN32)
  const std::size_t cut = path.find_last_of("\\:/");
#else
  const std::size_t cut = path.find_last_of('/');
#endif
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

}  // namespace eolvestra
