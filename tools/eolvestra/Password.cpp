/*
 * Supplies the password that a login call leaves out. A call that is no login or already carries
 * one passes through untouched; otherwise the first line of the configured file is used, or the
 * user is asked on the terminal, and the result is appended to the call. The file's path is held
 * in one variable for the whole process, so it has to be set before calls are completed.
 */
#include "Password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Errors.h"
#include "Progress.h"
#include "Runner.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

std::optional<std::string> passwordFile;

bool GivesPassword(const Call& call) {
  // The second positional argument counts as the password, so a login with two bare words is
  // complete.
  if (call.positional.size() >= 2) return true;
  for (const auto& [name, value] : call.named) {
    if (EqualsIgnoringCase(name, "password")) return true;
  }
  return false;
}

std::string UserOf(const Call& call) {
  if (!call.positional.empty()) return call.positional.front();
  for (const auto& [name, value] : call.named) {
    if (EqualsIgnoringCase(name, "userName")) return value;
  }
  return {};
}

std::string FirstLine(const std::string& text) {
  // Without a newline find gives npos and substr takes the whole text. A file holding "abc\r\nx"
  // yields "abc".
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    throw UsageError("--password-file " + path + ": cannot read it: " + std::strerror(errno));
  }
  return FirstLine(text.str());
}

// Terminal echo off for as long as this lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) throw UsageError("cannot switch the terminal's echo off");
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still shows the newline while echo is off, so the cursor leaves the prompt's line
    // after Enter.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd_, TCSANOW, &quiet);
  }
  ~NoEcho() { ::tcsetattr(fd_, TCSANOW, &saved_); }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
};

std::string AskOnTerminal(const std::string& user) {
  const std::string prompt = "Password for " + user + ": ";
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  std::string line;
  {
    // The inner block bounds the guard's life: echo comes back before the function returns, and
    // also when something below throws.
    NoEcho quiet(STDIN_FILENO);
    char c = 0;
    for (;;) {
      // One byte at a time, so that whatever follows the newline stays unread for a later `run -`.
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n == 1 && c != '\n') {
        line += c;
      } else if (n == 1) {
        break;
      } else if (n == 0) {
        // The terminal went away: an empty password must not go out as if typed.
        if (line.empty()) throw UsageError("login: no password was typed");
        break;
      } else if (errno == EINTR) {
        // A signal broke the wait. Only Ctrl-C ends the prompt; after another signal the loop
        // reads on and keeps what was typed.
        if (Interrupted()) throw Interrupt{};
      } else {
        throw UsageError(std::string("cannot read the password: ") + std::strerror(errno));
      }
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

void SetPasswordFile(std::optional<std::string> path) {
  passwordFile = std::move(path);
}

void CompletePassword(Call& call) {
  if (!EqualsIgnoringCase(call.method, "login") || GivesPassword(call)) return;
  if (call.positional.empty() && call.named.empty()) return;  // Bind names what is missing
  std::string password;
  if (passwordFile) {
    password = ReadPasswordFile(*passwordFile);
  } else if (::isatty(STDIN_FILENO) == 1) {
    password = AskOnTerminal(UserOf(call));
  } else {
    throw UsageError(call.method +
                     ": missing password (give --password-file FILE, or run on a terminal to be "
                     "asked)");
  }
  // Added by name, so it fits whether the user was given by position or by name.
  call.named.emplace_back("password", std::move(password));
}

}  // namespace eolvestra::cli
