/*
 * Splits run file text into numbered lines of words, and quotes single words for the way back.
 * Splitter walks the text once, a character or quoted stretch per Step, collecting into `word_`,
 * then `current_`, then `lines_`. Text that stops inside a quote or after a backslash throws
 * TextEndsOpen, which SplitLines turns into a QuotingError and EndsOpen into true.
 */
#include "Words.h"

#include <optional>

namespace eolvestra::cli {
namespace {

bool IsBlank(char c) {
  // CR is blank so that run files written with CR LF line ends read the same.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Ends the text early, marking it incomplete: a quote or a joined line still open.
struct TextEndsOpen {
  std::string what;
  // For a quote this is the line where it opened, not where the text ran out.
  int line;
};

class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  std::vector<Line> Run() {
    while (pos_ < text_.size()) Step();
    if (joined_) throw TextEndsOpen{"backslash at the end of the text", lineNumber_};
    if (word_) EndWord();
    EndLine();
    // Moves the result out, so a Splitter serves for one Run.
    return std::move(lines_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int line) const {
    throw TextEndsOpen{what, line};
  }

  // A # inside an open word is ordinary, so a#b is one word. Skipping a comment stops before the
  // line end, which the next Step then handles and counts.
  void Step() {
    const char c = text_[pos_++];
    if (c == '\n') {
      if (word_) EndWord();
      EndLine();
      ++lineNumber_;
    } else if (IsBlank(c)) {
      if (word_) EndWord();
    } else if (c == '#' && !word_) {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '\\') {
      Backslash();
    } else if (c == '\'') {
      SingleQuoted();
    } else if (c == '"') {
      DoubleQuoted();
    } else {
      Word() += c;
    }
  }

  void Backslash() {
    if (pos_ >= text_.size()) Fail("backslash at the end of the text", lineNumber_);
    const char next = text_[pos_++];
    if (next == '\n') {
      ++lineNumber_;  // the line goes on
      // A joined line needs a successor, so a backslash and line end closing the text count as
      // open. The open word isn't ended: ab, backslash, line end, cd gives abcd.
      joined_ = pos_ == text_.size();
    } else {
      Word() += next;
    }
  }

  void SingleQuoted() {
    const int start = lineNumber_;
    // Opening the word before reading any character makes '' an empty word rather than nothing.
    std::string& word = Word();
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated single quote", start);
      const char c = text_[pos_++];
      if (c == '\'') return;
      if (c == '\n') ++lineNumber_;
      word += c;
    }
  }

  void DoubleQuoted() {
    const int start = lineNumber_;
    std::string& word = Word();
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated double quote", start);
      const char c = text_[pos_++];
      if (c == '"') return;
      if (c == '\n') ++lineNumber_;
      if (c == '\\' && pos_ < text_.size()) {
        const char next = text_[pos_];
        // Before any other character the backslash itself is kept, so "\n" stays two characters.
        if (next == '"' || next == '\\' || next == '$' || next == '`') {
          word += next;
          ++pos_;
          continue;
        }
        if (next == '\n') {
          ++pos_;
          ++lineNumber_;
          continue;
        }
      }
      word += c;
    }
  }

  std::string& Word() {
    if (!word_) {
      word_.emplace();
      // The number comes from the first word, so a joined line reports where its words begin.
      if (current_.words.empty()) current_.number = lineNumber_;
    }
    return *word_;
  }

  void EndWord() {
    current_.words.push_back(std::move(*word_));
    // Moving the string out leaves the optional engaged; the reset is what marks that no word is
    // open.
    word_.reset();
  }

  void EndLine() {
    if (!current_.words.empty()) lines_.push_back(std::move(current_));
    current_ = Line{};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int lineNumber_ = 1;
  bool joined_ = false;
  std::optional<std::string> word_;
  Line current_;
  std::vector<Line> lines_;
};

}  // namespace

std::vector<Line> SplitLines(std::string_view text) {
  try {
    return Splitter(text).Run();
  } catch (const TextEndsOpen& open) {
    throw QuotingError(open.line, open.what);
  }
}

bool EndsOpen(std::string_view text) {
  try {
    Splitter(text).Run();
    return false;
  } catch (const TextEndsOpen&) {
    return true;
  }
}

std::string QuoteWord(std::string_view word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace eolvestra::cli
