#pragma once
#include <string>
#include <utility>
#include <vector>

// A command line after the options: METHOD [ARG...] [--NAME=VALUE...] [+ METHOD ...]...
namespace eolvestra::cli {

struct Call {
  std::string method;  // as written
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> named;  // in the order written
};

// A lone "+" separates calls. "--NAME=VALUE" is a named argument; after a lone "--" every
// word up to the next "+" is positional, so a value that starts with "--" can be passed.
// Raises UsageError for an empty call or a "--NAME" without "=".
std::vector<Call> ParseCalls(const std::vector<std::string>& words);

}  // namespace eolvestra::cli
