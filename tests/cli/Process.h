#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Child processes for the CLI tests: the eolvestra binary and the sandbox service.
namespace eolvestra::test {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal when a signal ended it
  std::string out;
  std::string err;
};

// Runs a program to its end with `input` on its standard input; kills it after `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         std::chrono::seconds timeout = std::chrono::seconds(60));

// The eolvestra binary with these arguments.
ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = {});

inline constexpr unsigned short kTerminalColumns = 60;

// A running child whose standard output is read as it comes; killed when destroyed.
class ChildProcess {
 public:
  // `stderrToTerminal`: standard error is a pseudo-terminal of kTerminalColumns columns,
  // read through ErrorText.
  // Standard input is a pipe that stays open until the child ends (see WriteInput).
  ChildProcess(const std::vector<std::string>& argv, bool stderrToTerminal);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output without its end; throws after `timeout`.
  std::string ReadLine(std::chrono::milliseconds timeout);
  // Everything the child wrote to its standard error (or the terminal) so far, waiting
  // up to `wait` for more.
  std::string ErrorText(std::chrono::milliseconds wait);
  void WriteInput(const std::string& text);
  void Signal(int signal) const;
  // The exit code, or -1 when it has not ended within `timeout`.
  int Wait(std::chrono::milliseconds timeout);

 private:
  void Drain(int fd, std::string& into, std::chrono::milliseconds wait);
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  std::string outText_;
  std::string errText_;
};

// eolvestra-sandbox on a free loopback port with its demo data (users demo/demo with tax
// number 12345678 and partner/partner with 87654321); stopped when destroyed.
class Sandbox {
 public:
  // `extraArgs` go to the sandbox's command line, e.g. its TLS certificate.
  explicit Sandbox(const std::vector<std::string>& extraArgs = {});
  // "127.0.0.1:PORT"
  const std::string& HostPort() const { return hostPort_; }

 private:
  ChildProcess process_;
  std::string hostPort_;
};

}  // namespace eolvestra::test
