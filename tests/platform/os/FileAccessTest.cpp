#include "platform/os/FileAccess.h"
#include "platform/os/FileWriter.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "common/Failure.h"
#include "common/SystemTexts.h"
#include "common/TempDir.h"
#include "platform/base/Errors.h"

namespace eolvestra {
namespace {

// Sizes on both sides of the read buffer and of the size from which buffers get huge pages.
TEST(ReadWholeFileTest, ReadsEveryOctetOfFilesOfAnySize) {
  test::TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                           (std::size_t{9} << 20) + 3}) {
    SCOPED_TRACE(size);
    const std::string octets = test::Octets(size);
    test::WriteFile(dir / "f.bin", octets);
    EXPECT_EQ(ReadWholeFile(dir / "f.bin"), octets);
  }
}

TEST(ReadWholeFileTest, AMissingFileFailsNamingIt) {
  test::TempDir dir;
  const test::Failure failure = test::FailureOf([&] { ReadWholeFile(dir / "missing.bin"); });
  EXPECT_EQ(failure.kind, "EFileError");
  EXPECT_NE(failure.text.find("Cannot open file \""), std::string::npos) << failure;
  EXPECT_NE(failure.text.find("missing.bin"), std::string::npos) << failure;
}

// What a setting naming a file to read later (the CA bundle) is checked with.
TEST(IsReadableFileTest, AFileIsAndAFolderOrAMissingFileIsNot) {
  test::TempDir dir;
  test::WriteFile(dir / "ca.pem", "x");
  test::WriteFile(dir / "empty.pem", "");
  std::filesystem::create_directory(dir / "folder");
  const struct {
    const char* name;
    bool readable;
  } cases[] = {{"ca.pem", true}, {"empty.pem", true}, {"folder", false}, {"missing.pem", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsReadableFile(dir / c.name), c.readable);
  }
}

// What sendDocumentFN reads as the request goes out: octets at any offset, the end of the
// file, and a write in place made meanwhile.
TEST(SendFileTest, ReadsAtOffsetsAndSeesAFileModifiedMeanwhile) {
  test::TempDir dir;
  const auto file = dir / "doc.bin";
  const std::string octets = test::Octets(100000);
  test::WriteFile(file, octets);
  SendFile send(file);
  ASSERT_TRUE(send.Streamed());
  EXPECT_EQ(send.Size(), octets.size());
  std::string piece(1000, '\0');
  ASSERT_EQ(send.ReadAt(99500, piece.data(), piece.size()), 500u);
  EXPECT_EQ(piece.substr(0, 500), octets.substr(99500));
  ASSERT_EQ(send.ReadAt(7, piece.data(), piece.size()), piece.size());
  EXPECT_EQ(piece, octets.substr(7, 1000));
  EXPECT_EQ(send.ReadAt(octets.size(), piece.data(), piece.size()), 0u);
  EXPECT_NO_THROW(send.CheckUnchanged());

  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  try {
    send.CheckUnchanged();
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("changed while it was being sent: it was modified"),
              std::string::npos)
        << e.what();
  }
}

// Pieces written one after the other become the target's content only at Commit; a writer
// that is aborted or simply destroyed leaves the old content and no file of its own.
TEST(FileWriterTest, PiecesReachTheTargetOnlyAtCommit) {
  test::TempDir dir;
  const auto target = dir / "doc.bin";
  test::WriteFile(target, "old");
  {
    FileWriter writer(target);
    writer.Write("new ");
    writer.Write("");
    writer.Write("content");
    EXPECT_EQ(test::ReadFile(target), "old");
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  for (const bool explicitAbort : {true, false}) {
    FileWriter writer(target);
    writer.Write("lost");
    if (explicitAbort) writer.Abort();
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Host paths are UTF-8 inside; on Windows they reach the system as wide text, not through
// the ANSI code page, and messages name them in UTF-8.
TEST(FileWriterTest, NamesOutsideAsciiAreWrittenReadAndNamedAsGiven) {
  test::TempDir dir;
  const std::string name = Utf8Of(dir.path()) + "/Ra\xC4\x8Dun \xE2\x82\xAC.xml";
  ReplaceFileContent(Utf8Path(name), "octets");
  EXPECT_EQ(ReadWholeFile(Utf8Path(name)), "octets");
  ReplaceFileContent(Utf8Path(name), "replaced");
  EXPECT_EQ(ReadWholeFile(Utf8Path(name)), "replaced");
  try {
    ReadWholeFile(Utf8Path(name + ".missing"));
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Ra\xC4\x8Dun \xE2\x82\xAC.xml.missing\""),
              std::string::npos)
        << e.what();
  }
}

TEST(FileWriterTest, AFolderThatIsNotThereFailsWithTheCreateMessage) {
  test::TempDir dir;
  const auto target = dir / "none" / "doc.bin";
  EXPECT_EQ(test::FailureOf([&] { FileWriter writer(target); }),
            (test::Failure{"EFileError", "Cannot create file \"" + target.string() + "\". " +
                                             test::PathNotFoundText()}));
}

namespace fs = std::filesystem;

#if defined(_WIN32)
// Wine keeps the hidden attribute only where the file system takes extended attributes.
bool KeepsHidden() {
  test::TempDir d;
  test::WriteFile(d / "t", "");
  ::SetFileAttributesW((d / "t").c_str(), FILE_ATTRIBUTE_HIDDEN);
  return (::GetFileAttributesW((d / "t").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
}
bool IsReadOnly(const fs::path& path) {
  return (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
}
#else
bool IsReadOnly(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}
#endif

// What the target has become by the time of Commit decides, not what it was when the writer
// was made: a file made read-only meanwhile is not replaced, one given another link is
// written in place, and a replaced file keeps what it has at commit.
TEST(FileWriterTest, WhatTheTargetIsAtCommitDecides) {
  const std::string kOld = "old content, longer than the new one";
  const std::string kNew = "new content";
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&)> prepare;  // the target is d / "t"
    std::function<void(const test::TempDir&)> meanwhile;
    bool refused;
    std::function<void(const test::TempDir&)> check;
  };
  const auto plain = [&](const test::TempDir& d) { test::WriteFile(d / "t", kOld); };
  const auto linked = [&](const test::TempDir& d) {
    test::WriteFile(d / "t", kOld);
    fs::create_hard_link(d / "t", d / "other");
  };
  const auto readOnly = [](const test::TempDir& d) { test::SetReadOnly(d / "t", true); };
  const Case cases[] = {
      {"plain file made read-only", plain, readOnly, true,
       [&](const test::TempDir& d) { EXPECT_TRUE(IsReadOnly(d / "t")); }},
      {"hard-linked file made read-only", linked, readOnly, true,
       [&](const test::TempDir& d) {
         EXPECT_TRUE(IsReadOnly(d / "t"));
         EXPECT_EQ(test::ReadFile(d / "other"), kOld);
       }},
      {"plain file given a second link", plain,
       [](const test::TempDir& d) { fs::create_hard_link(d / "t", d / "other"); }, false,
       [&](const test::TempDir& d) {
         EXPECT_EQ(test::ReadFile(d / "other"), kNew);
         EXPECT_EQ(test::LinkCount(d / "t"), 2u);
       }},
      {"hard-linked file ends at the new length", linked, [](const test::TempDir&) {}, false,
       [&](const test::TempDir& d) { EXPECT_EQ(test::ReadFile(d / "other"), kNew); }},
#if defined(_WIN32)
      {"plain file made hidden", plain,
       [](const test::TempDir& d) {
         ::SetFileAttributesW((d / "t").c_str(), FILE_ATTRIBUTE_HIDDEN);
       },
       false,
       [](const test::TempDir& d) {
         if (KeepsHidden()) {
           EXPECT_NE(::GetFileAttributesW((d / "t").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
         }
       }},
#else
      {"plain file whose mode changed", plain,
       [](const test::TempDir& d) { ::chmod((d / "t").c_str(), 0604); }, false,
       [](const test::TempDir& d) { EXPECT_EQ(ModeOf(d / "t"), mode_t{0604}); }},
      {"absent file made meanwhile", [](const test::TempDir&) {},
       [](const test::TempDir& d) {
         test::WriteFile(d / "t", "theirs");
         ::chmod((d / "t").c_str(), 0640);
       },
       false, [](const test::TempDir& d) { EXPECT_EQ(ModeOf(d / "t"), mode_t{0640}); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.prepare(dir);
    const std::set<std::string> before = test::NamesIn(dir.path());
    const std::string old = fs::exists(dir / "t") ? test::ReadFile(dir / "t") : std::string();
    std::string error;
    try {
      FileWriter writer(dir / "t");
      writer.Write(kNew);
      c.meanwhile(dir);
      writer.Commit();
    } catch (const EFileError& e) {
      error = e.what();
    }
    if (c.refused) {
      EXPECT_EQ(error, "Cannot create file \"" + (dir / "t").string() + "\". " +
                           test::AccessDeniedText());
      EXPECT_EQ(test::ReadFile(dir / "t"), old);
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(test::ReadFile(dir / "t"), kNew);
    }
    c.check(dir);
    std::set<std::string> expected = before;
    expected.insert("t");
    if (c.what == std::string("plain file given a second link")) expected.insert("other");
    EXPECT_EQ(test::NamesIn(dir.path()), expected) << "nothing is left beside the target";
    test::SetReadOnly(dir / "t", false);  // so that the folder can go
  }
}

// Writers of one hard-linked file, in threads or in processes, take turns: the file always
// ends as one of the contents whole, never one's start with another's tail.
class RivalWriters {
 public:
  RivalWriters() {
    test::WriteFile(dir_ / "t", "old");
    fs::create_hard_link(dir_ / "t", dir_ / "other");
    for (std::size_t i = 0; i < 4; ++i) {
      contents_.push_back(std::string((4 - i) * 200000, static_cast<char>('a' + i)));
    }
  }
  // Writer `n`'s write; its failure's text, empty on success.
  std::string Write(std::size_t n) const {
    try {
      ReplaceFileContent(dir_ / "t", contents_[n % contents_.size()]);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void ExpectOneWhole() const {
    const std::string now = test::ReadFile(dir_ / "other");
    EXPECT_NE(std::find(contents_.begin(), contents_.end(), now), contents_.end()) << now.size();
    EXPECT_EQ(test::NamesIn(dir_.path()), (std::set<std::string>{"other", "t"}));
  }

 private:
  test::TempDir dir_;
  std::vector<std::string> contents_;
};

constexpr std::size_t kRivals = 8;

TEST(FileWriterTest, ThreadsWritingOneFileInPlaceTakeTurns) {
  const RivalWriters rivals;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> errors(kRivals);
    std::vector<std::thread> threads;
    for (std::size_t n = 0; n < kRivals; ++n) {
      threads.emplace_back([&, n] { errors[n] = rivals.Write(n); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(errors, std::vector<std::string>(kRivals));
    rivals.ExpectOneWhole();
  }
}

#if !defined(_WIN32)
TEST(FileWriterTest, ProcessesWritingOneFileInPlaceTakeTurns) {
  const RivalWriters rivals;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> children;
    for (std::size_t n = 0; n < kRivals; ++n) {
      const pid_t child = ::fork();
      if (child == 0) ::_exit(rivals.Write(n).empty() ? 0 : 1);
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    rivals.ExpectOneWhole();
  }
}
#endif

#if defined(_WIN32)
struct HeldLock {
  HANDLE file;
  explicit HeldLock(const fs::path& path)
      : file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr)) {
    OVERLAPPED at{};
    EXPECT_TRUE(::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
  }
  ~HeldLock() { ::CloseHandle(file); }
};
#else
struct HeldLock {
  int fd;
  explicit HeldLock(const fs::path& path) : fd(::open(path.c_str(), O_WRONLY)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  }
  ~HeldLock() { ::close(fd); }
};
#endif

// A writer that cannot take the lock within its wait gives up, says why, and leaves the
// file and its folder as they were.
TEST(FileWriterTest, AWriterKeptWaitingTooLongFailsClearly) {
  test::TempDir dir;
  test::WriteFile(dir / "t", "old");
  fs::create_hard_link(dir / "t", dir / "other");
  const HeldLock held(dir / "t");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test::FailureOf([&] {
              ReplaceFileContent(dir / "t", "new", std::chrono::milliseconds(300));
            }),
            (test::Failure{"EFileError", "Cannot create file \"" + (dir / "t").string() +
                                             "\". Another writer kept it locked for longer "
                                             "than 0.3 s"}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(test::ReadFile(dir / "other"), "old");
  EXPECT_EQ(test::NamesIn(dir.path()), (std::set<std::string>{"other", "t"}));
}

}  // namespace
}  // namespace eolvestra
