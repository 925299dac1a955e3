// The binary against the sandbox service: one process, one login serving the calls after
// it, and the failures a service gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Process.h"
#include "common/LoopbackServer.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

class CliAgainstSandbox : public testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new Sandbox(); }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }

  // The CLI pointed at the sandbox as its test host (the default endpoint).
  static ProcessResult Cli(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--test-host", sandbox_->HostPort()});
    return RunCli(args, input);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static Sandbox* sandbox_;
};

Sandbox* CliAgainstSandbox::sandbox_ = nullptr;

TEST_F(CliAgainstSandbox, ChainedCallsShareOneLogin) {
  TempDir dir;
  // Octets that a round trip through a code page would alter.
  std::string document;
  for (int i = 0; i < 256; ++i) document += static_cast<char>(i);
  WriteFile(dir / "sent.bin", document);
  const std::string received = (dir / "received.bin").string();

  const ProcessResult r =
      Cli({"login", "demo", "demo", "+", "sendDocumentFN", (dir / "sent.bin").string(), "0", "+",
           "getMyRoles", "+", "version"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_THAT(lines[0], testing::MatchesRegex("[0-9A-F-]+"));  // the session identifier
  EXPECT_THAT(lines[1], testing::MatchesRegex("[0-9]+"));      // the new document's number
  EXPECT_THAT(lines[3], HasSubstr("eolvestra-sandbox"));

  // The number goes back by name in a second process, which logs in again.
  const ProcessResult back =
      Cli({"login", "--password=demo", "--userName=demo", "+", "receiveDocumentFN",
           "--documentFN=" + received, "--docId=" + lines[1], "+", "receiveDocumentCommit",
           lines[1], "True"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(ReadFile(received), document);
}

// "-": the document comes from standard input and goes back to standard output unchanged.
TEST_F(CliAgainstSandbox, DashSendsStandardInputAndReceivesToStandardOutput) {
  // The copies of the documents go to a temporary folder of the test's own, which every
  // run leaves empty, the one refused for a second "-" included.
  const TempDir temporary;
  const auto cli = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"/usr/bin/env", "TMPDIR=" + temporary.path().string(), EOLV_CLI_EXE,
                               "--test-host", sandbox_->HostPort()});
    return RunProcess(args, input);
  };
  std::string document;
  for (int i = 0; i < 256; ++i) document += static_cast<char>(255 - i);
  const ProcessResult sent =
      cli({"login", "demo", "demo", "+", "sendDocumentFN", "-", "0"}, document);
  ASSERT_EQ(sent.exitCode, 0) << sent.err;
  const auto lines = Lines(sent.out);
  ASSERT_EQ(lines.size(), 2u) << sent.out;

  const ProcessResult got = cli({"login", "demo", "demo", "+", "receiveDocumentFN", lines[1], "-"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.out, document);  // login's GUID went to standard error
  EXPECT_THAT(got.err, testing::MatchesRegex("[0-9A-F-]+\n"));

  const ProcessResult twice = cli(
      {"login", "demo", "demo", "+", "sendDocumentFN", "-", "0", "+", "sendDocumentFN", "-", "0"},
      "x");
  EXPECT_EQ(twice.exitCode, 43);
  EXPECT_THAT(twice.err, HasSubstr("standard input (-) can be read only once"));
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(CliAgainstSandbox, CallsWithoutALoginFailWithTheServiceText) {
  const ProcessResult r = Cli({"version", "+", "getMyRoles", "+", "version"});
  EXPECT_EQ(r.exitCode, 40);                    // a SOAP fault
  EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;  // only the first version ran
  EXPECT_EQ(r.err, "eolvestra: getMyRoles: Invalid session\n");
}

TEST_F(CliAgainstSandbox, AFailedLoginIsAFailureAndShowsNoPassword) {
  const ProcessResult r = Cli({"login", "demo", "Wrong-Pass-7", "+", "getMyRoles"});
  EXPECT_EQ(r.exitCode, 40);
  EXPECT_EQ(r.out, "");
  // The library's message once, as the reason for stopping.
  EXPECT_EQ(r.err, "eolvestra: login: Invalid user name or password\n");
  EXPECT_THAT(r.err, Not(HasSubstr("Wrong-Pass-7")));
}

TEST_F(CliAgainstSandbox, StandardInputKeepsTheSessionAcrossLines) {
  const ProcessResult r = Cli({"--json", "run", "-"},
                              "login demo demo\n"
                              "isCompanyEDIEnabled 12345678\n"
                              "getDocumentListUnaccepted --taxNumber=12345678 --filterXml=''\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_THAT(lines[0], testing::StartsWith(R"({"method":"login","outputs":{"GUID":")"));
  EXPECT_THAT(lines[1],
              testing::StartsWith(R"({"method":"isCompanyEDIEnabled","outputs":{"Result":)"));
  EXPECT_THAT(lines[2], HasSubstr(R"(<documents )"));
}

TEST_F(CliAgainstSandbox, NumberOutputsAreJsonNumbers) {
  const ProcessResult r = Cli({"--json", "isUserEDIEnabled", "demo", "demo", "12345678"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, testing::MatchesRegex(
                         R"(\{"method":"isUserEDIEnabled","outputs":\{"Result":-?[0-9]+\}\}.)"));
}

// The settings options reach the library: HTTPS to the test host with a CA bundle made for
// this test, and the production host moved to the same sandbox.
TEST(CliSettings, HostsAndCaBundleReachTheLibrary) {
  const TestCertificate certificate;
  const Sandbox tls(
      {"--tls-cert", certificate.CertFile().string(), "--tls-key", certificate.KeyFile().string()});
  const std::string bundle = certificate.CertFile().string();
  ProcessResult r = RunCli({"--test-host", tls.HostPort(), "--ca-bundle", bundle, "useTest", "True",
                            "+", "useSSL", "1", "+", "login", "demo", "demo", "+", "version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("eolvestra-sandbox"));

  // useSSL alone selects the production host over HTTPS.
  r = RunCli({"--production-host", tls.HostPort(), "--ca-bundle", bundle, "useSSL", "True", "+",
              "version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Without the bundle the certificate is not trusted, and the call says so.
  r = RunCli({"--test-host", tls.HostPort(), "useTest", "1", "+", "useSSL", "1", "+", "version"});
  EXPECT_EQ(r.exitCode, 35);
  EXPECT_THAT(r.err, testing::StartsWith("eolvestra: version: "));
  EXPECT_THAT(r.err, testing::ContainsRegex("[Cc]ertificate"));
}

}  // namespace
}  // namespace eolvestra::test
