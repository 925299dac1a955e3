/*
 * Runs the programs under test as child processes and collects what they print and how they end.
 * Spawn is the common base: RunProcess uses it for a run from start to finish with output gathered
 * in full, ChildProcess for a child that the test talks to while it runs. Both give the child one
 * end of each stream and close that end in the parent, so that the end of a stream can be seen.
 * Sandbox builds on ChildProcess and is ready only once the server has printed the address it
 * listens on.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace eolvestra::test {
namespace {

using Clock = std::chrono::steady_clock;

// Has no destructor: whoever makes a Pipe closes both ends or passes them on. O_CLOEXEC keeps the
// ends out of other children, where a stray write end would hold a stream open; the copies dup2
// makes in Spawn do not carry the flag.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

// Leaves -1 behind, so a second call on the same variable does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Uses the shell's convention, so a child ended by SIGKILL, signal 9, gives 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts `argv` with the three standard descriptors given; returns its process id. The
// child dies with the test, so a crashed test leaves no server behind.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  // The list is built before the fork, because in a process with several threads the child should
  // not allocate memory before its exec. The pointers refer to the strings in argv, which outlive
  // the call.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // No controlling terminal, as under CI, even when the tests run from one: a password
    // prompt would otherwise wait on the developer's terminal.
    ::setsid();
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Reads what is there on `fd` into `into`; false at its end.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  // An interrupted read counts as still open, so the caller polls again and does not take it for
  // the end.
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::seconds timeout) {
  Pipe in, out, err;
  const pid_t pid = Spawn(argv, in.read, out.write, err.write);
  // While the parent held these write ends, the pipes would never report their end and the loop
  // below would run to its deadline.
  CloseFd(in.read);
  CloseFd(out.write);
  CloseFd(err.write);
  // A writer thread keeps a large input from blocking against a full output pipe.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(in.write, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing is what tells the child that its input is complete.
    CloseFd(in.write);
  });
  ProcessResult result;
  const auto deadline = Clock::now() + timeout;
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && Clock::now() < deadline) {
    // poll ignores a negative descriptor, so a finished stream drops out while the other is still
    // read.
    pollfd fds[2] = {{outOpen ? out.read : -1, POLLIN, 0}, {errOpen ? err.read : -1, POLLIN, 0}};
    // Waking every 100 ms lets the loop check its deadline even when the child is silent.
    if (::poll(fds, 2, 100) <= 0) continue;
    // Any event leads to a read, a hang-up too: the text still in the pipe comes first, then a
    // read of 0 ends the stream.
    if (fds[0].revents != 0) outOpen = ReadSome(out.read, result.out);
    if (fds[1].revents != 0) errOpen = ReadSome(err.read, result.err);
  }
  // A stream still open here means that the time ran out.
  if (outOpen || errOpen) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The thread uses the input and the pipe by reference, so it has to finish before this function
  // returns.
  writer.join();
  CloseFd(out.read);
  CloseFd(err.read);
  result.exitCode = ExitCodeOf(status);
  return result;
}

ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{EOLV_CLI_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, input);
}

// Standard error goes to a pipe or, on request, to a pseudo-terminal of fixed width, so that the
// child sees a terminal there; input and output are pipes either way.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool stderrToTerminal) {
  Pipe out;
  int errWrite = -1;
  if (stderrToTerminal) {
    int master = -1, slave = -1;
    winsize size{24, kTerminalColumns, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    err_ = master;
    errWrite = slave;
  } else {
    Pipe err;
    err_ = err.read;
    errWrite = err.write;
  }
  Pipe in;
  pid_ = Spawn(argv, in.read, out.write, errWrite);
  ::close(in.read);
  in_ = in.write;
  ::close(out.write);
  ::close(errWrite);
  out_ = out.read;
}

ChildProcess::~ChildProcess() {
  // A child already reaped by Wait is left alone, since its process id may belong to another
  // process by now.
  if (!ended_) {
    ::kill(pid_, SIGTERM);
    // SIGTERM gives the child five seconds to end by itself before SIGKILL.
    if (Wait(std::chrono::seconds(5)) < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looks at buffered text first, as one read may bring several lines: after "a\nb\n" the first
    // call returns "a" and the next returns "b" without reading.
    const auto end = outText_.find('\n');
    if (end != std::string::npos) {
      std::string line = outText_.substr(0, end);
      outText_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("no line from the child in time");
    pollfd fd{out_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) > 0 && !ReadSome(out_, outText_)) {
      throw std::runtime_error("the child closed its output: " + outText_);
    }
  }
}

void ChildProcess::Drain(int fd, std::string& into, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    // With no time left the wait is 0, which still picks up what has already arrived.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return;
    // A terminal whose other end has closed reads as an error: it is the end.
    if (!ReadSome(fd, into)) return;
  }
}

std::string ChildProcess::ErrorText(std::chrono::milliseconds wait) {
  Drain(err_, errText_, wait);
  // Returns everything since the start, not only what this call has added.
  return errText_;
}

void ChildProcess::WriteInput(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may accept just part of the text, so the loop goes on from where the last write
    // stopped.
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) throw std::runtime_error("the child does not read its input");
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::Signal(int signal) const {
  ::kill(pid_, signal);
}

// Returns -1 when the child is still running at the deadline. Otherwise it reaps the child and
// sets ended_, which keeps the destructor from signalling it.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      return ExitCodeOf(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

namespace {

// Port 0 lets the system choose a free port, so sandboxes can run side by side.
std::vector<std::string> SandboxCommand(const std::vector<std::string>& extraArgs) {
  std::vector<std::string> argv{EOLV_SANDBOX_EXE, "--listen", "127.0.0.1:0", "--quiet"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  return argv;
}

}  // namespace

Sandbox::Sandbox(const std::vector<std::string>& extraArgs)
    : process_(SandboxCommand(extraArgs), false) {
  // Waiting for this line also ensures that the server is listening before a test connects.
  const std::string line = process_.ReadLine(std::chrono::seconds(20));
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected sandbox line: " + line);
  // What follows the prefix is the address with the port really chosen, in the form that
  // --test-host takes.
  hostPort_ = line.substr(prefix.size());
}

}  // namespace eolvestra::test
