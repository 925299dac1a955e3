#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace eolvestra {

// One of the texts a subsystem's failures carry, filled in: each "%s" or "%d" of the pattern
// takes the next argument, in order (numbers come already written). The patterns are the
// system's own words, kept as they stand in each subsystem's table.
inline std::string FillText(std::string_view pattern,
                            std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                             (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
    if (placeholder && next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace eolvestra
