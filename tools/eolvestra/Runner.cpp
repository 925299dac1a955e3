/*
 * Turns command words, run files and standard input into bound calls. Plan parses the words and
 * gathers calls in steps, with the text of a run file going through BindText into the current
 * step, so mistakes there surface before anything runs. For "run -" it leaves just a marker step,
 * since those lines are not known yet; InputLines then delivers them one logical line at a time.
 * Passwords are completed before binding on both paths, so the user may be asked for them while
 * planning.
 */
#include "Runner.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Errors.h"
#include "Password.h"
#include "Progress.h"
#include "Words.h"

namespace eolvestra::cli {
namespace {

bool IsRun(const Call& call) {
  return call.method == "run";
}

// The FILE of `run FILE`.
const std::string& RunSource(const Call& call) {
  if (call.positional.size() != 1 || !call.named.empty()) {
    throw UsageError("run takes one argument: FILE, or - for standard input");
  }
  return call.positional.front();
}

std::string ReadRunFile(const std::string& path) {
  std::error_code ec;
  // An ifstream opens a directory and reads it as empty: a run that does nothing.
  if (std::filesystem::is_directory(path, ec)) {
    throw UsageError("cannot read run file " + path + ": it is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read run file " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw UsageError("cannot read run file " + path);
  std::string content = text.str();
  // Editors on Windows start a UTF-8 file with a byte-order mark.
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  return content;
}

}  // namespace

std::vector<BoundCall> BindText(const std::string& text, const std::string& source, int firstLine) {
  std::vector<BoundCall> bound;
  std::vector<Line> lines;
  try {
    // The whole text is split first, so an open quote near its end is reported before any password
    // is asked for.
    lines = SplitLines(text);
  } catch (const QuotingError& e) {
    throw UsageError(source + ": line " + std::to_string(e.line() + firstLine - 1) + ": " +
                     e.reason());
  }
  for (const Line& line : lines) {
    const std::string where = source + ": line " + std::to_string(line.number + firstLine - 1);
    try {
      for (Call& call : ParseCalls(line.words)) {
        if (IsRun(call)) throw UsageError("run cannot be used inside a run file");
        CompletePasswords(call);
        bound.push_back(Bind(call));
        bound.back().source = source;
        bound.back().line = line.number + firstLine - 1;
      }
    } catch (const UsageError& e) {
      throw UsageError(where + ": " + e.what());
    }
  }
  return bound;
}

std::vector<Step> Plan(const std::vector<std::string>& words) {
  // There is at least one step from the start, so steps.back() is valid below.
  std::vector<Step> steps(1);
  for (Call& call : ParseCalls(words)) {
    if (call.method == "help") throw UsageError("help stands alone: eolvestra help [METHOD]");
    if (!IsRun(call)) {
      CompletePasswords(call);
      steps.back().calls.push_back(Bind(call));
      continue;
    }
    const std::string& source = RunSource(call);
    if (source == "-") {
      // The empty step after the marker takes the calls that follow: A, "run -", B become {A},
      // standard input, {B}. With "run -" first or last, a step without calls remains there.
      steps.push_back(Step{{}, true});
      steps.emplace_back();
      continue;
    }
    for (BoundCall& bound : BindText(ReadRunFile(source), source)) {
      steps.back().calls.push_back(std::move(bound));
    }
  }
  return steps;
}

void InputLines::WaitForInput() const {
  // Ctrl-C may come just before a read begins, when no read would see EINTR; waiting in
  // short steps looks at the flag again.
  for (;;) {
    if (Interrupted()) throw Interrupt{};
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, 200);
    // A hangup or an error also counts as ready; the read that follows then returns the end or the
    // failure.
    if (n > 0) return;
    if (n < 0 && errno != EINTR) return;  // the read reports it
  }
}

std::optional<std::string> InputLines::NextPhysical() {
  for (;;) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      // The newline stays in the line, so that a quoted word continued on the next line keeps its
      // line break.
      std::string line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
      ++lineNumber_;
      return line;
    }
    // A last line without a newline is still handed out, once; the emptied buffer then gives the
    // end on the next call.
    if (end_) {
      if (buffer_.empty()) return std::nullopt;
      ++lineNumber_;
      return std::exchange(buffer_, {});
    }
    WaitForInput();
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      end_ = true;
    } else if (errno != EINTR) {
      throw UsageError(std::string("cannot read standard input: ") + std::strerror(errno));
    } else if (Interrupted()) {
      throw Interrupt{};
    }
  }
}

std::optional<std::pair<std::string, int>> InputLines::Next() {
  auto first = NextPhysical();
  if (!first) return std::nullopt;
  const int number = lineNumber_;
  std::string text = std::move(*first);
  while (EndsOpen(text)) {
    auto more = NextPhysical();
    if (!more) break;  // the splitter reports the open quote
    text += *more;
  }
  return std::make_pair(std::move(text), number);
}

}  // namespace eolvestra::cli
