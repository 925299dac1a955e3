// A login that names only the user: the password from --password-file, or asked for on a
// terminal without echo; never shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Process.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kPassword = "Marker-Pass-8812";

class CliPassword : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new Sandbox({"--user", "marker:" + kPassword + ":12345678"});
  }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  static Sandbox* sandbox_;
};

Sandbox* CliPassword::sandbox_ = nullptr;

TEST_F(CliPassword, ComesFromThePasswordFile) {
  TempDir dir;
  WriteFile(dir / "password", kPassword + "\r\nignored\n");
  const ProcessResult r =
      RunCli({"--test-host", sandbox_->HostPort(), "--password-file", (dir / "password").string(),
              "login", "marker", "+", "getMyRoles"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<roles user=\"marker\""));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPassword)));
}

TEST_F(CliPassword, IsAskedForOnATerminalWithoutEcho) {
  // The password is typed once the CLI has turned echo off, as a person at the prompt would.
  const ProcessResult r =
      RunProcess({"/usr/bin/env", "python3", EOLV_TYPE_AT_PROMPT, kPassword, EOLV_CLI_EXE,
                  "--test-host", sandbox_->HostPort(), "login", "marker"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Password for marker: "));
  EXPECT_THAT(r.out, testing::ContainsRegex("[0-9A-F]{8}-"));  // the session GUID
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(kPassword)));
}

TEST_F(CliPassword, WithoutFileOrTerminalTheCallIsRefused) {
  const ProcessResult r = RunCli({"--test-host", sandbox_->HostPort(), "login", "marker"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("login: missing password (give --password-file FILE"));
}

}  // namespace
}  // namespace eolvestra::test
