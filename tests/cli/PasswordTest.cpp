// The service's passwords left out of a call: from --password-file / --new-password-file,
// or asked for on the controlling terminal without echo, also when standard input is a pipe;
// echo comes back however the program ends; a password is never shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Process.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kPassword = "Marker-Pass-8812";

// The tests share one sandbox, started once for the suite. That works because none of them changes
// the marker user's password; the test that does change one starts a sandbox of its own.
class CliPassword : public testing::Test {
 protected:
  // The three fields are the user, the password and the tax number, which isUserEDIEnabled is
  // later given as 12345678.
  static void SetUpTestSuite() {
    sandbox_ = new Sandbox({"--user", "marker:" + kPassword + ":12345678"});
  }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  // Makes a complete argument list, program first, that can go straight to RunProcess or behind
  // the terminal helper's own words.
  static std::vector<std::string> Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {EOLV_CLI_EXE, "--test-host", sandbox_->HostPort()});
    return args;
  }
  // The CLI on a pseudo-terminal of its own, each line typed at a prompt; `before` goes to
  // the helper (--stdin TEXT, --signal NAME).
  static ProcessResult AtTerminal(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& args,
                                  std::vector<std::string> before = {}) {
    // Spawn uses execv, which does not search PATH, so env is named by its full path and finds
    // python3.
    std::vector<std::string> argv{"/usr/bin/env", "python3", EOLV_TYPE_AT_PROMPT};
    argv.insert(argv.end(), before.begin(), before.end());
    for (const std::string& line : lines) argv.insert(argv.end(), {"--line", line});
    // Ends the helper's options, since the CLI's words start with dashes too. For one typed line
    // the tail reads --line TEXT -- CLI --test-host HOST:PORT login marker.
    argv.push_back("--");
    for (const std::string& word : Cli(args)) argv.push_back(word);
    return RunProcess(argv);
  }
  // A pointer, so that the server process starts in SetUpTestSuite and not during static
  // initialisation.
  static Sandbox* sandbox_;
};

Sandbox* CliPassword::sandbox_ = nullptr;

TEST_F(CliPassword, ComesFromThePasswordFile) {
  TempDir dir;
  // The carriage return and the second line must both be left out of the password, or the login
  // would fail.
  WriteFile(dir / "password", kPassword + "\r\nignored\n");
  const ProcessResult r = RunProcess(
      Cli({"--password-file", (dir / "password").string(), "login", "marker", "+", "getMyRoles"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<roles user=\"marker\""));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPassword)));
}

TEST_F(CliPassword, IsAskedForOnTheTerminalWithoutEcho) {
  const ProcessResult r = AtTerminal({kPassword}, {"login", "marker"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Password for marker: "));
  EXPECT_THAT(r.out, testing::ContainsRegex("[0-9A-F]{8}-"));  // the session GUID
  // The helper's last line reports the state of the terminal after the CLI has ended.
  EXPECT_THAT(r.out, testing::EndsWith("[echo on]\n"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPassword)));
}

// produce-invoice | eolvestra login ana + sendDocumentFN - 0
TEST_F(CliPassword, IsAskedForOnTheTerminalWhenStandardInputIsAPipe) {
  const std::string document = "<invoice>piped 7731</invoice>";
  // The "-" makes standard input the document, so the password has to come from the terminal
  // itself; reading it from the pipe would eat into the invoice.
  const ProcessResult sent = AtTerminal({kPassword}, {"login", "marker", "+", "sendDocumentFN", "-", "0"},
                                        {"--stdin", document});
  ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
  EXPECT_THAT(sent.out, HasSubstr("Password for marker: "));
  EXPECT_THAT(sent.out, Not(HasSubstr(kPassword)));
  // The document number is the last output line before the helper's own.
  std::vector<std::string> lines;
  std::istringstream in(sent.out);
  for (std::string line; std::getline(in, line);) {
    // A terminal turns "\n" into "\r\n" on output, and the leftover "\r" would spoil the match on
    // digits below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Guards the index size() - 2 that follows.
  ASSERT_GE(lines.size(), 2u) << sent.out;
  // The last line is the helper's "[echo on]", so the number stands just before it.
  const std::string number = lines[lines.size() - 2];
  ASSERT_THAT(number, testing::MatchesRegex("[0-9]+")) << sent.out;

  TempDir dir;
  WriteFile(dir / "password", kPassword + "\n");
  const ProcessResult received =
      RunProcess(Cli({"--password-file", (dir / "password").string(), "login", "marker", "+",
                      "receiveDocumentFN", number, "-"}));
  ASSERT_EQ(received.exitCode, 0) << received.err;
  // Equality, not a substring: with "-" as the target, standard output holds the document alone,
  // without even the GUID that a login otherwise prints.
  EXPECT_EQ(received.out, document);
}

// However the program ends at the prompt, the terminal has its echo again.
TEST_F(CliPassword, EchoComesBackWhenASignalEndsThePrompt) {
  // The statuses follow the shell's rule of 128 plus the signal number: INT is 2 and gives 130,
  // TERM 15 gives 143, HUP 1 gives 129 and QUIT 3 gives 131.
  const struct {
    const char* signal;
    int exitCode;
  } cases[] = {{"INT", 130}, {"TERM", 128 + 15}, {"HUP", 128 + 1}, {"QUIT", 128 + 3}};
  for (const auto& c : cases) {
    // No line is typed, so the prompt is still waiting when the signal comes.
    const ProcessResult r = AtTerminal({}, {"login", "marker"}, {"--signal", c.signal});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.signal << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Password for marker: ")) << c.signal;
    EXPECT_THAT(r.out, testing::EndsWith("[echo on]\n")) << c.signal << r.out;
  }
}

// RunProcess gives its child a new session with no controlling terminal, so the CLI has nowhere to
// ask, even when the tests are run from a terminal.
TEST_F(CliPassword, WithoutFileOrTerminalTheCallIsRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"login", "marker"},
       "eolvestra: login: missing password (give --password-file FILE, or run on a terminal to "
       "be asked)"},
      {{"isUserEDIEnabled", "marker", "12345678"}, "eolvestra: isUserEDIEnabled: missing password"},
      {{"changePassword"}, "eolvestra: changePassword: missing oldPassword (give --password-file"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess(Cli(c.args));
    // Status 2 stands for a call refused for its arguments, apart from the statuses of a failed
    // exchange.
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_THAT(r.err, testing::StartsWith(c.message));
  }
  // A missing input other than the password is named before anything is asked.
  const ProcessResult r = RunProcess(Cli({"isUserEDIEnabled", "marker"}));
  EXPECT_EQ(r.exitCode, 2);
  // Both the password and the tax number are absent here, and the message has to name the tax
  // number.
  EXPECT_THAT(r.err, HasSubstr("isUserEDIEnabled: missing TaxId"));
}

TEST_F(CliPassword, AnEmptyOrUnreadablePasswordFileIsRefused) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  WriteFile(dir / "blank", "\nsecond line\n");
  // Each reason is joined directly to the path in the expected message, which is why it begins
  // with a colon.
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {{(dir / "empty").string(), ": the file is empty"},
               {(dir / "blank").string(), ": its first line is empty"},
               {dir.path().string(), ": it is a directory"},
               {(dir / "missing").string(), ": cannot read it: No such file or directory"}};
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess(Cli({"--password-file", c.file, "login", "marker"}));
    EXPECT_EQ(r.exitCode, 2) << c.file;
    EXPECT_THAT(r.err, HasSubstr("eolvestra: --password-file " + c.file + c.reason)) << r.err;
  }
}

TEST_F(CliPassword, IsUserEdiEnabledTakesItsPasswordFromTheFileOrTheTerminal) {
  TempDir dir;
  WriteFile(dir / "password", kPassword + "\n");
  const ProcessResult fromFile = RunProcess(
      Cli({"--password-file", (dir / "password").string(), "isUserEDIEnabled", "marker", "12345678"}));
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  // MatchesRegex covers the whole output, so it must be a single digit and a newline. Either
  // answer passes; the test is about where the password comes from.
  EXPECT_THAT(fromFile.out, testing::MatchesRegex("[01]\n"));
  const ProcessResult typed = AtTerminal({kPassword}, {"isUserEDIEnabled", "marker", "12345678"});
  EXPECT_EQ(typed.exitCode, 0) << typed.out;
  EXPECT_THAT(typed.out, HasSubstr("Password for marker: "));
  EXPECT_THAT(typed.out, Not(HasSubstr(kPassword)));
}

// Each change logs in with the password it starts from; a wrong one would fail the call.
TEST(CliChangePassword, TakesBothPasswordsFromFilesOrTheTerminal) {
  const std::string first = "First-Pass-3310", second = "Second-Pass-4420";
  // A sandbox of its own, since the password changes from first to second and back again.
  const Sandbox sandbox({"--user", "changer:" + first + ":12345678"});
  const std::vector<std::string> cli{EOLV_CLI_EXE, "--test-host", sandbox.HostPort()};
  TempDir dir;
  WriteFile(dir / "first", first + "\n");
  WriteFile(dir / "second", second + "\n");
  std::vector<std::string> args = cli;
  // The one --password-file serves both the login and the current password of changePassword.
  args.insert(args.end(), {"--password-file", (dir / "first").string(), "--new-password-file",
                           (dir / "second").string(), "login", "changer", "+", "changePassword"});
  ProcessResult r = RunProcess(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // Typed: the login's, the current and the new one twice; a retyping that differs changes
  // nothing and calls nothing.
  std::vector<std::string> typed{"/usr/bin/env", "python3", EOLV_TYPE_AT_PROMPT};
  // The order is that of the prompts: login password, current password, new password, retyping.
  // The account is at second by now, and the added "x" makes the retyping differ.
  for (const std::string& line : {second, second, first, first + "x"}) {
    typed.insert(typed.end(), {"--line", line});
  }
  typed.push_back("--");
  typed.insert(typed.end(), cli.begin(), cli.end());
  typed.insert(typed.end(), {"login", "changer", "+", "changePassword"});
  r = RunProcess(typed);
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_THAT(r.out, HasSubstr("eolvestra: changePassword: the two new passwords differ"));
  // A login would have printed its GUID, so its absence shows that all the prompts are answered
  // before the first call is made.
  EXPECT_THAT(r.out, Not(testing::ContainsRegex("[0-9A-F]{8}-")));  // no login ran

  *std::find(typed.begin(), typed.end(), first + "x") = first;  // the retyping now agrees
  r = RunProcess(typed);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* prompt : {"Password for changer: ", "Current password: ", "New password: ",
                             "Retype the new password: "}) {
    EXPECT_THAT(r.out, HasSubstr(prompt));
  }
  EXPECT_THAT(r.out, testing::EndsWith("[echo on]\n"));
  EXPECT_THAT(r.out, Not(HasSubstr(first)));
  EXPECT_THAT(r.out, Not(HasSubstr(second)));

  args = cli;
  // Logging in with the first password again proves that the typed change took effect on the
  // server, beyond its exit status.
  args.insert(args.end(),
              {"--password-file", (dir / "first").string(), "login", "changer", "+", "getMyRoles"});
  r = RunProcess(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace eolvestra::test
