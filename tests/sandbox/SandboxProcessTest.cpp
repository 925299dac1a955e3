// The executable itself: its first line, its errors and how it stops.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "SandboxClient.h"
#include "common/TempDir.h"

namespace eolvestra::sandbox::test {
namespace {

// One run of eolvestra-sandbox with its standard output and error on pipes.
class Process {
 public:
  // Starts the program in a child process and keeps the reading ends of its two pipes. The
  // pointers for execv lead into args, so the program path has to be inserted before they are
  // collected, and the list has to end with a null pointer. If the program cannot be executed the
  // child exits with 127, which Wait reports like any other exit code.
  explicit Process(std::vector<std::string> args) {
    args.insert(args.begin(), EOLV_SANDBOX_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      // A test killed on time-out must not leave a server behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      execv(argv[0], argv.data());
      // _exit leaves out the exit handlers and buffered output that the child has inherited from
      // the test program.
      _exit(127);
    }
    // The parent has to give up the writing ends: a pipe reports its end only when no writer is
    // left, so Stderr would otherwise wait for ever.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (pid_ < 0) throw std::runtime_error("cannot start " + args[0]);
  }
  ~Process() {
    // Once Wait has collected the process, its number may belong to another one, so a kill is sent
    // only while no status is known.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // Reads one octet at a time so that nothing after the line feed is consumed. It blocks until the
  // line is complete or the program closes its output; a program that ends without printing gives
  // an empty string, which PortOf turns into -1.
  std::string FirstLine() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Exit code, or -signal when killed by one; a process still running after ten
  // seconds is killed and reported as -SIGKILL.
  int Wait() {
    // A thousand rounds of 10 ms make the ten seconds. The status is kept, so a further call
    // returns it at once and the destructor knows that there is nothing left to kill.
    for (int i = 0; !status_ && i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // An exit with 2 is reported as 2, an end by SIGTERM, signal 15, as -15.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -SIGKILL;
    }
    return *status_;
  }
  // Reads to the end of the pipe, which comes when the program has ended, so it is called after
  // Wait. What was written before the end is still in the pipe by then.
  std::string Stderr() {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::optional<int> status_;
};

int PortOf(const std::string& line) {
  std::smatch m;
  if (!std::regex_match(line, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) return -1;
  return std::stoi(m[1]);
}

Reply Post(int port, const Body& body) {
  httplib::Client client("127.0.0.1", port);
  auto r = client.Post("/EOlvestra", body.octets, body.contentType.c_str());
  // Without any answer the status stays 0, so a comparison with 200 fails and nothing is thrown.
  if (!r) return Reply{};
  return Reply{r->status, r->get_header_value("Content-Type"), r->body};
}

TEST(SandboxProcessTest, PrintsItsPortServesAndStopsOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    // Port 0 lets the system choose a free one, so the first line is the only way to learn it. In
    // the user entry the name ends at the first colon and the tax number starts after the last,
    // which leaves 'pa:ss' as the password.
    Process p({"--listen", "127.0.0.1:0", "--user", "ana:pa:ss:SI55555555"});
    int port = PortOf(p.FirstLine());
    ASSERT_GT(port, 0);
    Reply login = Post(
        port, LibraryMultipart(
                  RequestEnvelope("login", {{"userName", "ana"}, {"password", "pa:ss"}}), "-"));
    EXPECT_EQ(login.status, 200) << FaultText(login);
    // The demo user still gets in, so --user adds to the built-in users and does not replace them.
    Reply demo = Post(
        port, LibraryMultipart(
                  RequestEnvelope("login", {{"userName", "demo"}, {"password", "demo"}}), "-"));
    EXPECT_EQ(demo.status, 200);
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 0);
    std::string log = p.Stderr();
    EXPECT_TRUE(
        std::regex_search(log, std::regex("Z 127\\.0\\.0\\.1:[0-9]+ POST /EOlvestra login 200 ")))
        << log;
    EXPECT_EQ(log.find("pa:ss"), std::string::npos);
    // The result of a login is the session's guid, which must stay out of the log just like the
    // password.
    EXPECT_EQ(log.find(ResultText(login)), std::string::npos);
    EXPECT_NE(log.find("stopped"), std::string::npos);
  }
}

TEST(SandboxProcessTest, UsersFileKeepsPasswordsOffTheCommandLine) {
  eolvestra::test::TempDir dir;
  const std::string users = (dir / "users").string();
  // Mixes a comment, an empty line and both kinds of line end. The carriage return has to be
  // dropped, or it would become part of the tax number.
  eolvestra::test::WriteFile(users, "# demo\r\n\nbea:pa:ss:SI66666666\r\n");
  Process p({"--listen", "127.0.0.1:0", "--quiet", "--no-demo-users", "--users-file", users});
  int port = PortOf(p.FirstLine());
  ASSERT_GT(port, 0);
  Reply login =
      Post(port, LibraryMultipart(
                     RequestEnvelope("login", {{"userName", "bea"}, {"password", "pa:ss"}}), "-"));
  EXPECT_EQ(login.status, 200) << FaultText(login);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);

  // A bad line names the file and the line, never the password.
  eolvestra::test::WriteFile(users, "# team\nbea:pa:ss:SI66666666\n\ncid:s3cret:SIxx\n");
  Process bad({"--listen", "127.0.0.1:0", "--users-file", users});
  EXPECT_EQ(bad.Wait(), 1);
  EXPECT_EQ(bad.Stderr(), "eolvestra-sandbox: --users-file: '" + users +
                              "' line 4: 'SIxx' is no tax number (digits, optionally after a "
                              "two-letter prefix such as SI)\n");
  eolvestra::test::WriteFile(users, "dan:s3cret\n");
  Process noTax({"--listen", "127.0.0.1:0", "--users-file", users});
  EXPECT_EQ(noTax.Wait(), 1);
  EXPECT_EQ(noTax.Stderr(), "eolvestra-sandbox: --users-file: '" + users +
                                "' line 1: expected NAME:PASSWORD:TAXNUMBER\n");

  // A file that cannot be read ends it as an unreadable certificate does, with 1.
  for (const auto& [file, why] : {std::pair{(dir / "absent").string(), "No such file or directory"},
                                  std::pair{dir.path().string(), "it is a directory"}}) {
    Process unreadable({"--listen", "127.0.0.1:0", "--users-file", file});
    EXPECT_EQ(unreadable.Wait(), 1) << file;
    EXPECT_EQ(unreadable.Stderr(),
              "eolvestra-sandbox: --users-file: cannot read '" + file + "': " + why + "\n");
  }
}

TEST(SandboxProcessTest, PortInUseIsAClearError) {
  Process first({"--listen", "127.0.0.1:0", "--quiet"});
  int port = PortOf(first.FirstLine());
  ASSERT_GT(port, 0);
  // The first process holds the port until it is stopped below, so the second cannot bind it and
  // has to give up by itself, with 1 and not with the 2 of a usage error.
  Process second({"--listen", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(second.Stderr(), "eolvestra-sandbox: Cannot listen on 127.0.0.1:" +
                                 std::to_string(port) + ": Address already in use\n");
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

TEST(SandboxProcessTest, UsageErrorsExitWith2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"--listen", "127.0.0.1:99999"},
       "--listen: malformed address '127.0.0.1:99999' (want HOST:PORT)"},
      {{"--tls-cert", "a.pem"}, "--tls-cert and --tls-key go together"},
      {{"--db"}, "--db needs a value"},
      {{"--listen", "127.0.0.1"}, "--listen: '127.0.0.1' names no port (want HOST:PORT)"},
      {{"--listen", "[::1]"}, "--listen: '[::1]' names no port (want HOST:PORT)"},
      {{"--delay", "soon"}, "--delay wants a whole number from 0, not 'soon'"},
      {{"--session-ttl", "0"}, "--session-ttl wants a whole number from 1, not '0'"},
      {{"--fail", "login"}, "--fail wants OPERATION[:COUNT]:FAULTTEXT"},
      {{"--drop", "logout"},
       "--drop: 'logout' is no operation of the service (names are case-sensitive, e.g. "
       "sendDocument)"},
  };
  for (const Case& c : cases) {
    Process p(c.args);
    EXPECT_EQ(p.Wait(), 2);
    // The full text is compared, so nothing else, such as a log line, may appear on standard
    // error.
    EXPECT_EQ(p.Stderr(),
              "eolvestra-sandbox: " + c.message + "\nTry 'eolvestra-sandbox --help'.\n");
  }
}

// These end with 1, unlike the usage errors above, even though the malformed --user value also
// comes from the command line.
TEST(SandboxProcessTest, BadUsersAndDatabasesEndItWithExitCode1) {
  Process badUser({"--listen", "127.0.0.1:0", "--user", "ana:secret"});
  EXPECT_EQ(badUser.Wait(), 1);
  EXPECT_EQ(badUser.Stderr(), "eolvestra-sandbox: --user: expected NAME:PASSWORD:TAXNUMBER\n");

  eolvestra::test::TempDir dir;
  const std::string notDb = (dir / "notes.db").string();
  // The file needs some content, because SQLite takes an empty file for a new database.
  eolvestra::test::WriteFile(notDb, std::string(200, 'x'));
  Process badDb({"--listen", "127.0.0.1:0", "--db", notDb});
  EXPECT_EQ(badDb.Wait(), 1);
  EXPECT_EQ(badDb.Stderr(), "eolvestra-sandbox: Cannot use database \"" + notDb +
                                "\": Database error: file is not a database\n");
}

}  // namespace
}  // namespace eolvestra::sandbox::test
