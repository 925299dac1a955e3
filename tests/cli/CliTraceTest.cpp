// -v and --trace: the exchanges on standard error or in a file, never a password or the
// session identifier unless asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Process.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Distinctive enough not to turn up in the exchange by chance, so finding it means a leak.
const std::string kPassword = "Marker-Pass-4471";

TEST(CliTrace, VerboseAndTraceFileShowTheExchangeWithoutSecrets) {
  const Sandbox sandbox({"--user", "marker:" + kPassword + ":12345678"});
  TempDir dir;
  const std::string file = (dir / "trace.log").string();
  const ProcessResult r = RunCli({"--test-host", sandbox.HostPort(), "-v", "--trace", file, "login",
                                  "marker", kPassword, "+", "getMyRoles"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string guid = r.out.substr(0, r.out.find('\n'));
  ASSERT_GE(guid.size(), 8u);
  std::ifstream in(file, std::ios::binary);
  std::stringstream logged;
  logged << in.rdbuf();
  for (const std::string& trace : {r.err, logged.str()}) {
    EXPECT_THAT(trace, HasSubstr("> SOAPAction: \"login\"\n"));
    EXPECT_THAT(trace, HasSubstr("< HTTP/1.1 200 OK\n"));
    EXPECT_THAT(trace, HasSubstr("<password>********</password>"));
    EXPECT_THAT(trace, Not(HasSubstr(kPassword)));
    EXPECT_THAT(trace, Not(HasSubstr(guid)));
    // The second call reuses the connection, of which libcurl notes a pointer.
    EXPECT_THAT(trace, HasSubstr("* Re-using existing connection"));
    EXPECT_THAT(trace, Not(testing::ContainsRegex("0x[0-9a-f]{8}")));
  }

  const ProcessResult shown = RunCli(
      {"--test-host", sandbox.HostPort(), "-v", "--trace-secrets", "login", "marker", kPassword});
  EXPECT_THAT(shown.err, HasSubstr("<password>" + kPassword + "</password>"));
}

// The GUID is printed by default, since scripts pass it on; --quiet-guid masks it.
TEST(CliTrace, QuietGuidMasksTheSessionIdentifierInTheOutputs) {
  const Sandbox sandbox;
  const std::vector<std::string> chain{"login", "demo", "demo", "+", "getMyRoles"};
  std::vector<std::string> args{"--test-host", sandbox.HostPort()};
  args.insert(args.end(), chain.begin(), chain.end());
  ProcessResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, testing::ContainsRegex("^[0-9A-F]{8}-[0-9A-F]{4}-"));

  args.insert(args.begin(), "--quiet-guid");
  r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, testing::StartsWith("********\n<roles user=\"demo\""));
  EXPECT_THAT(r.out + r.err, Not(testing::ContainsRegex("[0-9A-F]{8}-[0-9A-F]{4}-")));

  args.insert(args.begin(), "--json");
  r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, testing::StartsWith(R"({"method":"login","outputs":{"GUID":"********"}})"
                                         "\n"));
}

}  // namespace
}  // namespace eolvestra::test
