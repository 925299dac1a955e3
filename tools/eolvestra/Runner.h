#pragma once
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "Binding.h"
#include "Calls.h"

// Turning the words after the options into what runs: calls bound before anything runs,
// run files read and bound whole, and standard input read line by line as it comes.
namespace eolvestra::cli {

struct Step {
  std::vector<BoundCall> calls;
  bool fromStandardInput = false;  // "run -": read and run line by line
};

// Raises UsageError for anything wrong in the words or in a run file.
std::vector<Step> Plan(const std::vector<std::string>& words);

// The calls of one run-file text; `source` names it in errors. "run" is refused here.
std::vector<BoundCall> BindText(const std::string& text, const std::string& source,
                                int firstLine = 1);

// Reads standard input with read(2), one logical line at a time (a quoted word may span
// lines); empty optional at the end. Ctrl-C while waiting ends it with an Interrupt.
class InputLines {
 public:
  explicit InputLines(int fd) : fd_(fd) {}
  // The text of the next logical line and the number of its first line.
  std::optional<std::pair<std::string, int>> Next();

 private:
  std::optional<std::string> NextPhysical();
  void WaitForInput() const;
  int fd_;
  std::string buffer_;
  bool end_ = false;
  int lineNumber_ = 0;
};

// Thrown when Ctrl-C ends the run outside a transfer.
struct Interrupt {};

}  // namespace eolvestra::cli
