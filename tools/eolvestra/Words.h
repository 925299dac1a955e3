#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"

// Shell-style words of a run file: blanks separate words, 'single quotes' keep everything,
// "double quotes" keep everything but \" \\ \$ \` and a backslash before a line end, a
// backslash outside quotes keeps the next character, and # at the start of a word begins a
// comment. A line end outside quotes ends a line; a backslash before it joins two lines.
// There is no expansion of any kind.
namespace eolvestra::cli {

struct Line {
  int number = 0;  // where the line starts, from 1
  std::vector<std::string> words;
};

// An unterminated quote or a backslash at the very end of the text.
class QuotingError : public UsageError {
 public:
  QuotingError(int line, const std::string& reason)
      : UsageError("line " + std::to_string(line) + ": " + reason), line_(line), reason_(reason) {}
  int line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  int line_;
  std::string reason_;
};

// Lines without words are left out. Raises QuotingError.
std::vector<Line> SplitLines(std::string_view text);

// True when the text stops inside quotes or right after a backslash: a reader of a stream
// then takes the next line before splitting.
bool EndsOpen(std::string_view text);

// Quotes a word so that SplitLines gives it back unchanged.
std::string QuoteWord(std::string_view word);

}  // namespace eolvestra::cli
