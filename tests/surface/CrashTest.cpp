// A process killed while it writes over a file leaves that file whole: old or new, never a mix.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "platform/ZipArchive.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

constexpr int kKills = 200;

std::string Pattern(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

struct Outcome {
  int old = 0;
  int whole = 0;
  int partial = 0;
};

// How long one write takes, measured in a child so that the library's state (its
// connection above all) is never shared with the children that get killed.
std::chrono::microseconds TimeOfOneWrite(const std::function<void()>& write) {
  constexpr int kWrites = 3;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < kWrites; ++i) write();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start) /
         kWrites;
}

// Forks a child that runs `write` over and over, kills it at a random moment within about
// two writes, and sorts what the target holds afterwards; the target gets its old content
// back before the next round.
Outcome KillWhileWriting(const std::filesystem::path& target, const std::string& old,
                         const std::function<void()>& write,
                         const std::function<bool(const std::string&)>& isNew) {
  WriteFile(target, old);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delayMicroseconds(0, 2 * TimeOfOneWrite(write).count());
  Outcome outcome;
  for (int kill = 0; kill < kKills; ++kill) {
    WriteFile(target, old);
    const pid_t child = ::fork();
    if (child == 0) {
      for (;;) write();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadFile(target);
    if (now == old) {
      ++outcome.old;
    } else if (isNew(now)) {
      ++outcome.whole;
    } else {
      ++outcome.partial;
    }
  }
  return outcome;
}

void ExpectWhole(const Outcome& outcome) {
  EXPECT_EQ(outcome.partial, 0);
  // Kills fell both before and after a write was complete, so they did meet writes under way.
  EXPECT_GT(outcome.old, 0);
  EXPECT_GT(outcome.whole, 0);
}

using CrashWhileWriting = ServiceStateTest;

TEST_F(CrashWhileWriting, ReceiveDocumentFNLeavesTheOldFileOrTheNewOne) {
  const std::string document = Pattern(256 << 10, 1);
  LoopbackServer server(LoopbackServer::Always(ReceiveReply(document)));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  TempDir dir;
  const std::u16string target = (dir / "doc.bin").u16string();
  const Outcome outcome = KillWhileWriting(
      dir / "doc.bin", Pattern(300 << 10, 2),
      [&] { eOlvestraFunc_receiveDocumentFN(func.get(), 1, target.c_str()); },
      [&](const std::string& octets) { return octets == document; });
  ExpectWhole(outcome);
  RecordProperty("old", outcome.old);
  RecordProperty("new", outcome.whole);
}

TEST_F(CrashWhileWriting, GetPackFNLeavesTheOldFileOrTheNewOne) {
  TempDir dir;
  const std::string document = Pattern(256 << 10, 3);
  WriteFile(dir / "doc.bin", document);
  WriteFile(dir / "envelope.xml", "<envelope><document><file_name>" + (dir / "doc.bin").string() +
                                      "</file_name></document></envelope>");
  Ref<eOlvestraPack> pack;
  GetOlvestraPack(pack.slot());
  ASSERT_EQ(eOlvestraPack_setEnvelopeFN(pack.get(), (dir / "envelope.xml").u16string().c_str()), 0);
  const std::u16string target = (dir / "out.zip").u16string();
  const Outcome outcome = KillWhileWriting(
      dir / "out.zip", Pattern(300 << 10, 4),
      [&] { eOlvestraPack_getPackFN(pack.get(), target.c_str()); },
      [&](const std::string& octets) {
        // A whole new pack ends with its end record (no comment), nothing after it.
        if (octets.size() < 22 || octets.compare(octets.size() - 22, 4, "PK\x05\x06") != 0) {
          return false;
        }
        try {
          zip::Archive archive{std::string_view(octets)};
          return archive.Read("doc.bin") == document;
        } catch (const std::exception&) {
          return false;
        }
      });
  ExpectWhole(outcome);
  RecordProperty("old", outcome.old);
  RecordProperty("new", outcome.whole);
}

}  // namespace
}  // namespace eolvestra::test
