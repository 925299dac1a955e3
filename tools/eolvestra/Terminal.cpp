#include "Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "Errors.h"
#include "Progress.h"
#include "Runner.h"
#include "platform/os/PosixFile.h"

namespace eolvestra::cli {
namespace {

// Signals whose default action would leave the terminal without echo.
constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGTSTP, SIGTTIN,
                                 SIGTTOU};

volatile std::sig_atomic_t caught = 0;

extern "C" void OnSignal(int signal) {
  caught = signal;
}

// Echo off and the signals above caught while this lives; both as they were afterwards.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {
    caught = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], nullptr, &savedActions_[i]);
      if (savedActions_[i].sa_handler == SIG_IGN) continue;  // nohup and the like stay so
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;  // no restart: the read ends and the loop looks at `caught`
      ::sigaction(kSignals[i], &action, nullptr);
      caught_[i] = true;
    }
    if (::tcgetattr(fd_, &savedTerminal_) != 0) {
      const int error = errno;
      RestoreSignals();
      throw UsageError(std::string("cannot switch the terminal's echo off: ") +
                       std::strerror(error));
    }
    termios quiet = savedTerminal_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    // A background job gets SIGTTOU here, which `caught` then holds.
    echoOff_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (echoOff_) ::tcsetattr(fd_, TCSANOW, &savedTerminal_);
    RestoreSignals();
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  void RestoreSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      if (caught_[i]) ::sigaction(kSignals[i], &savedActions_[i], nullptr);
    }
  }

  int fd_;
  termios savedTerminal_{};
  bool echoOff_ = false;
  std::array<struct sigaction, kSignals.size()> savedActions_{};
  std::array<bool, kSignals.size()> caught_{};
};

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;  // a prompt that cannot be shown does not stop the typing
    } else if (caught != 0) {
      return;
    }
  }
}

// The typed line; empty optional when a caught signal ended the reading.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    if (caught != 0) return std::nullopt;
    // A signal just before read() would not interrupt it; waiting in short steps looks
    // at `caught` again.
    pollfd ready{fd, POLLIN, 0};
    const int events = ::poll(&ready, 1, 200);
    if (events < 0 && errno != EINTR) {
      throw UsageError(std::string("cannot read the password: ") + std::strerror(errno));
    }
    if (events <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n' || c == '\r') return line;
      line += c;
    } else if (n == 0) {
      // The terminal went away: a password cut short must not go out as if typed.
      throw UsageError("the terminal closed before the password was typed");
    } else if (errno != EINTR && errno != EAGAIN) {
      throw UsageError(std::string("cannot read the password: ") + std::strerror(errno));
    }
  }
}

}  // namespace

std::optional<std::string> AskWithoutEcho(const std::string& prompt) {
  const posix::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) return std::nullopt;
  for (;;) {
    std::optional<std::string> line;
    int signal = 0;
    {
      const QuietTerminal quiet(tty.get());
      WriteAll(tty.get(), prompt);
      line = ReadLine(tty.get());
      signal = caught;
    }
    if (line) return line;
    WriteAll(tty.get(), "\n");  // what follows starts on a line of its own
    // Echo is back on: the signal now does what it would have done, and after a stop the
    // question is asked again.
    std::raise(signal);
    if (Interrupted()) throw Interrupt{};
  }
}

}  // namespace eolvestra::cli
