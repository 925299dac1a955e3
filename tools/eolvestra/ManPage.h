#pragma once
#include <ostream>
#include <string>

// eolvestra(1) in man's own markup, from the same description as --help: usage lines each
// on a line of their own, every option, and every method as an entry with its help text.
namespace eolvestra::cli {

void WriteManPage(std::ostream& out, const std::string& version);

}  // namespace eolvestra::cli
