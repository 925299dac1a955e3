// A process killed while it writes over a file leaves that file whole: old or new, never a mix.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "platform/zip/ZipArchive.h"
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
  int recovered = 0;  // of the partial ones, those whose whole new content was kept aside
};

// A setting for a longer run by hand: EOLV_INPLACE_KILLS=110 EOLV_INPLACE_MIB=512.
long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : fallback;
}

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
// `kept`, when given, is where a write in place keeps the whole new content until the target
// is whole: a partial target with a whole copy there counts as recovered.
Outcome KillWhileWriting(const std::filesystem::path& target, const std::string& old,
                         const std::function<void()>& write,
                         const std::function<bool(const std::string&)>& isNew,
                         const std::filesystem::path& kept = {}, int kills = kKills) {
  WriteFile(target, old);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delayMicroseconds(0, 2 * TimeOfOneWrite(write).count());
  Outcome outcome;
  for (int kill = 0; kill < kills; ++kill) {
    WriteFile(target, old);
    if (!kept.empty()) std::filesystem::remove(kept);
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
      if (!kept.empty() && std::filesystem::exists(kept) && isNew(ReadFile(kept))) {
        ++outcome.recovered;
      }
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

// A hard-linked file is rewritten in place, which a kill can cut short; the whole new
// content is then kept beside it. Unrecoverable: neither the file nor the kept copy whole.
TEST_F(CrashWhileWriting, ReceiveDocumentFNInPlaceLeavesAWholeVersionToRecover) {
  const std::string document =
      Pattern(static_cast<std::size_t>(FromEnvironment("EOLV_INPLACE_MIB", 8)) << 20, 5);
  LoopbackServer server(LoopbackServer::Always(ReceiveReply(document)));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  TempDir dir;
  const std::u16string target = (dir / "doc.bin").u16string();
  const std::string old = Pattern(document.size() / 2, 6);
  WriteFile(dir / "doc.bin", old);
  std::filesystem::create_hard_link(dir / "doc.bin", dir / "other.bin");
  const Outcome outcome = KillWhileWriting(
      dir / "doc.bin", old,
      [&] { eOlvestraFunc_receiveDocumentFN(func.get(), 1, target.c_str()); },
      [&](const std::string& octets) { return octets == document; },
      dir / "doc.bin.eolvestra-new", static_cast<int>(FromEnvironment("EOLV_INPLACE_KILLS", 100)));
  EXPECT_EQ(outcome.partial - outcome.recovered, 0) << "unrecoverable";
  EXPECT_GT(outcome.old, 0);
  EXPECT_GT(outcome.whole, 0);
  RecordProperty("old", outcome.old);
  RecordProperty("new", outcome.whole);
  RecordProperty("partial", outcome.partial);
  RecordProperty("recovered", outcome.recovered);
  std::cout << "kills " << outcome.old + outcome.whole + outcome.partial << ": old " << outcome.old
            << ", new " << outcome.whole << ", partial " << outcome.partial << " (recovered "
            << outcome.recovered << ")\n";

  // What the killed writers left goes with the next whole write.
  ASSERT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 1, target.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "other.bin"), document);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"doc.bin", "other.bin"}));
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
