// The transfer display and Ctrl-C, against a server that accepts a request and never
// answers, so the transfer lasts until it is cancelled.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "Process.h"
#include "common/LoopbackServer.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

struct TransferCase {
  const char* name;
  bool terminal;
  const char* lang;
  const char* caption;  // of the progress line, or null when none may appear
};

class CliTransfer : public testing::TestWithParam<TransferCase> {};

TEST_P(CliTransfer, CtrlCCancelsAndTheLineShowsOnlyOnATerminal) {
  const TransferCase& c = GetParam();
  LoopbackServer server(LoopbackServer::Always(Reply{"", Reply::Action::Hang}));
  ChildProcess cli({EOLV_CLI_EXE, "--lang", c.lang, "--stall-timeout", "60", "--test-host",
                    server.HostPort(), "version", "+", "version"},
                   c.terminal);
  // The line comes after the quiet first second; a loaded machine may take longer. Without
  // a terminal, three seconds of nothing.
  std::string shown = cli.ErrorText(c.caption == nullptr ? 3s : 250ms);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (c.caption != nullptr && shown.find(c.caption) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    shown = cli.ErrorText(250ms);
  }
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(10s), 130);
  shown = cli.ErrorText(500ms);
  if (c.caption != nullptr) {
    EXPECT_THAT(shown, HasSubstr(c.caption));
    EXPECT_THAT(shown, HasSubstr("[kb/s]"));
    // Every drawn line fits the terminal, short of its last column.
    for (std::size_t at = shown.find('\r'); at != std::string::npos;
         at = shown.find('\r', at + 1)) {
      const std::size_t end = shown.find("\033[K", at);
      if (end == std::string::npos) break;
      std::size_t columns = 0;
      for (std::size_t i = at + 1; i < end; ++i) {
        columns += (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80;
      }
      EXPECT_LT(columns, kTerminalColumns) << shown.substr(at + 1, end - at - 1);
    }
  } else {
    for (const char* caption : {"Prenešeno:", "Transfered:", "[kb/s]"}) {
      EXPECT_THAT(shown, Not(HasSubstr(caption)));
    }
  }
  EXPECT_THAT(shown, HasSubstr("eolvestra: version: "));
  EXPECT_THAT(shown, HasSubstr("cancelled"));
  // The second version never ran: one request only.
  EXPECT_EQ(server.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Display, CliTransfer,
    testing::Values(TransferCase{"TerminalSlovenian", true, "sl", "Prenešeno:"},
                    TransferCase{"TerminalEnglish", true, "en", "Transfered:"},
                    TransferCase{"TerminalSerbian", true, "sr", "Brzina prenosa:"},
                    TransferCase{"NoTerminal", false, "sl", nullptr}),
    [](const testing::TestParamInfo<TransferCase>& p) { return p.param.name; });

TEST(CliTransferQuick, AShortTransferDrawsNothingEvenOnATerminal) {
  const std::string answer =
      SoapEnvelope("<versionResponse><versionReturn>1.0</versionReturn></versionResponse>");
  LoopbackServer server(LoopbackServer::Always(SoapReply(answer)));
  ChildProcess cli({EOLV_CLI_EXE, "--test-host", server.HostPort(), "version"}, true);
  EXPECT_EQ(cli.ReadLine(10s), "1.0");
  EXPECT_EQ(cli.Wait(10s), 0);
  EXPECT_THAT(cli.ErrorText(200ms), Not(HasSubstr("Prenešeno:")));
}

// A document piped out is spooled in the temporary folder; a signal that ends the call
// mid-transfer must not leave that copy behind.
TEST(CliInterrupt, ASignalMidTransferLeavesNoTemporaryCopy) {
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const TempDir temporary;
    LoopbackServer server(LoopbackServer::Always(Reply{"", Reply::Action::Hang}));
    ChildProcess cli(
        {"/usr/bin/env", "TMPDIR=" + temporary.path().string(), EOLV_CLI_EXE, "--stall-timeout",
         "60", "--test-host", server.HostPort(), "receiveDocumentFN", "1", "-"},
        false);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(std::filesystem::is_empty(temporary.path()));  // the spool file is there
    cli.Signal(c.signal);
    EXPECT_EQ(cli.Wait(10s), c.exitCode);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
}

TEST(CliInterrupt, CtrlCWhileWaitingForStandardInputEndsTheRun) {
  ChildProcess cli({EOLV_CLI_EXE, "run", "-"}, false);
  cli.WriteInput("zakodiraj '' k\n");
  EXPECT_EQ(cli.ReadLine(10s), "");  // the first line ran; the CLI now waits for more
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 130);
  EXPECT_EQ(cli.ErrorText(200ms), "eolvestra: interrupted\n");
}

}  // namespace
}  // namespace eolvestra::test
