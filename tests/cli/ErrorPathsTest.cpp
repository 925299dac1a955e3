// The binary's failures as a script sees them: an exit status per kind of failure, the
// reason of a failed login, a JSON error object, the file and line of a failing run-file
// line, and --keep-going; the faults come from the sandbox's fault injection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Process.h"
#include "common/LoopbackServer.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;

// Puts the server's address ahead of the caller's words: {"--json", "version"} becomes --test-host
// HOST:PORT --json version. The vector is taken by value, so the case's own list stays as it was.
std::vector<std::string> With(const std::string& hostPort, std::vector<std::string> args) {
  args.insert(args.begin(), {"--test-host", hostPort});
  return args;
}

TEST(CliErrorPaths, EachKindOfFailureHasItsExitStatus) {
  // One sandbox serves two cases because each fault is tied to a method name. Login is left alone,
  // so a chain gets past it and reaches the call that fails.
  const Sandbox sandbox(
      {"--fail", "getMyRoles:Service busy", "--drop", "getDocumentList", "--delay", "0"});
  // The delay outlasts both limits used below, a stall limit of 1 and a whole-call limit of 0.4,
  // so the client gives up before the answer comes.
  const Sandbox slow({"--delay", "3000"});
  const std::string refused = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string unknown = UnresolvableHost() + ":1";
  // An ordinary response with no fault in it. It is sent once as the sound first part of a broken
  // multipart answer and once under status 500.
  const std::string envelope = SoapEnvelope(
      "<r:receiveDocumentResponse xmlns:r=\"urn:x\"><r:return>ok</r:return>"
      "</r:receiveDocumentResponse>");
  // The header has to quote this boundary because it contains "=". In the body each delimiter is
  // the same text with two more dashes in front.
  const std::string b = "----=_Part_5_5.5";
  // The second part stops without the closing delimiter, the boundary with two dashes on both
  // sides, and that is how the document can be known to be incomplete.
  const LoopbackServer cutDocument(LoopbackServer::Always(
      HttpReply(200, "OK", "multipart/related; type=\"text/xml\"; boundary=\"" + b + "\"",
                "--" + b + "\r\nContent-Type: text/xml\r\n\r\n" + envelope + "\r\n--" + b +
                    "\r\nContent-Type: application/octet-stream\r\n\r\nthe first octets only")));
  // With no fault element in the body there is only the HTTP status to report, hence 22 in the
  // table and not the 40 of a SOAP fault.
  const LoopbackServer serverError(
      LoopbackServer::Always(HttpReply(500, "Internal Server Error", "text/xml", envelope)));
  const TempDir dir;
  const std::string target = (dir / "received.xml").string();
  // The address is a string of its own since ports are known only at run time; err is just the
  // beginning of the expected message.
  struct Case {
    const char* name;
    std::string hostPort;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"SOAP fault",
       sandbox.HostPort(),
       {"login", "demo", "demo", "+", "getMyRoles"},
       40,
       "eolvestra: getMyRoles: Service busy\n"},
      {"answer cut off",
       sandbox.HostPort(),
       {"login", "demo", "demo", "+", "getDocumentList", "12345678", ""},
       41,
       "eolvestra: getDocumentList: "},
      {"time-out",
       slow.HostPort(),
       {"--stall-timeout", "1", "version"},
       28,
       "eolvestra: version: No data moved for 1 seconds"},
      {"whole call too long",
       slow.HostPort(),
       {"--max-time", "0.4", "version"},
       28,
       "eolvestra: version: Operation timed out after "},
      {"document cut off",
       cutDocument.HostPort(),
       {"receiveDocumentFN", "1", target},
       41,
       "eolvestra: receiveDocumentFN: The answer was cut off inside its document"},
      {"status 500 without a fault",
       serverError.HostPort(),
       {"version"},
       22,
       "eolvestra: version: Internal Server Error (500) - "},
      {"no connection", refused, {"version"}, 7, "eolvestra: version: "},
      {"unknown host", unknown, {"version"}, 6, "eolvestra: version: Could not resolve host: "},
      {"failed login",
       refused,
       {"login", "demo", "demo", "+", "version"},
       7,
       "eolvestra: login: Servis is not available! (Failed to connect to " + refused.substr(0, 9) +
           " port " + refused.substr(10) + ": Connection refused)\n"},
      {"failed login, unknown host",
       unknown,
       {"login", "demo", "demo", "+", "version"},
       6,
       "eolvestra: login: Servis is not available! (Could not resolve host: " + UnresolvableHost() +
           ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = RunCli(With(c.hostPort, c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A prefix is enough because several messages go on with details that vary. Entries ending in
    // a newline pin their whole first line.
    EXPECT_THAT(r.err, testing::StartsWith(c.err));
  }
  // Only the "document cut off" case is given this path, so a file here could come from that call
  // alone.
  EXPECT_FALSE(std::filesystem::exists(target)) << "a cut document left a file";
}

TEST(CliErrorPaths, JsonErrorObjectCarriesTheDetail) {
  const Sandbox sandbox({"--fail", "getMyRoles:Service busy"});
  const ProcessResult r =
      RunCli(With(sandbox.HostPort(), {"--json", "login", "demo", "demo", "+", "getMyRoles"}));
  EXPECT_EQ(r.exitCode, 40);
  // The expected text stops at faultCode, whose value is left open, and the cause is checked
  // separately below.
  EXPECT_THAT(r.out, HasSubstr(R"({"method":"getMyRoles","error":{"message":"Service busy",)"
                               R"("category":"soap-fault","exitStatus":40,"httpStatus":500,)"
                               R"("faultCode":)"));
  EXPECT_THAT(r.out, HasSubstr(R"("cause":"Service busy"}})"));

  const ProcessResult unknown = RunCli(With(UnresolvableHost() + ":1", {"--json", "version"}));
  EXPECT_EQ(unknown.exitCode, 6);
  // No HTTP exchange took place, so the status is 0 and the fault code is empty; the two closing
  // braces end the error object and the one around it.
  EXPECT_THAT(unknown.out, HasSubstr(R"("category":"unknown-host","exitStatus":6,"httpStatus":0,)"
                                     R"("faultCode":"","cause":"Could not resolve host: )" +
                                     UnresolvableHost() + "\"}}"));
}

TEST(CliErrorPaths, RunFileNamesTheFailingLineAndKeepGoingGoesOn) {
  const Sandbox sandbox({"--fail", "getMyRoles:1:Service busy"});
  TempDir dir;
  const std::string file = (dir / "calls.txt").string();
  WriteFile(file, "login demo demo\n# roles twice\ngetMyRoles\ngetMyRoles\n");

  ProcessResult r = RunCli(With(sandbox.HostPort(), {"run", file}));
  EXPECT_EQ(r.exitCode, 40);
  EXPECT_EQ(r.err, "eolvestra: " + file + ": line 3: getMyRoles: Service busy\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "stopped after the failure";

  // The fault came once; now the second getMyRoles runs, and the status is the failure's.
  const Sandbox again({"--fail", "getMyRoles:1:Service busy"});
  r = RunCli(With(again.HostPort(), {"--keep-going", "run", file}));
  EXPECT_EQ(r.exitCode, 40);
  EXPECT_EQ(r.err, "eolvestra: " + file + ": line 3: getMyRoles: Service busy\n");
  // One line from the login and one from the second getMyRoles; the failed call adds nothing to
  // standard output.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

TEST(CliVersion, NamesTheLibrariesAndHosts) {
  const ProcessResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part : {"eolvestra ", "(revision ", "libcurl ", "libxml2 ", "libzip ",
                           "production host ", "test host ", "service namespace "}) {
    EXPECT_THAT(r.out, HasSubstr(part));
  }
}

TEST(CliVersion, UnderJsonIsOneObjectThatParses) {
  // The word after the script becomes $0 in sh -c, so the script runs the CLI twice: the JSON goes
  // to Python on standard input, the plain version text as its argument.
  const ProcessResult r = RunProcess(
      {"/bin/sh", "-c",
       "\"$0\" --version --json | python3 -c 'import json, sys; v = json.load(sys.stdin); "
       "print(sorted(v)); print(v[\"libcurl\"] in sys.argv[1])' \"$(\"$0\" --version)\"",
       EOLV_CLI_EXE});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Sorting a dict lists its keys, so a key added, dropped or renamed fails here. True says that
  // the libcurl value in the JSON also occurs in the plain text.
  EXPECT_EQ(r.out,
            "['libcurl', 'libxml2', 'libzip', 'productionHost', 'serviceNamespace', "
            "'sourceRevision', 'testHost', 'tls', 'version']\nTrue\n");
}

}  // namespace
}  // namespace eolvestra::test
