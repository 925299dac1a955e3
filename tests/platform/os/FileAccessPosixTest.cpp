// What only the POSIX file layer has: pipes, users and permission bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "common/Failure.h"
#include "common/Fifo.h"
#include "common/TempDir.h"
#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriter.h"

namespace eolvestra {
namespace {

// Nobody writes to the pipe: the check must not wait for one. A file without the read right is
// refused (root reads it anyway).
TEST(IsReadableFileTest, APipeWithoutAWriterAnswersAtOnceAndNoReadRightIsNotReadable) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(IsReadableFile(dir / "pipe"));
  if (::geteuid() != 0) {
    test::WriteFile(dir / "secret.pem", "x");
    ASSERT_EQ(::chmod((dir / "secret.pem").c_str(), 0200), 0);
    EXPECT_FALSE(IsReadableFile(dir / "secret.pem"));
  }
}

// A pipe announces no size: everything written to it is still read, up to its end.
TEST(ReadWholeFileTest, ReadsAFileWithoutAKnownSizeToItsEnd) {
  test::TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string octets = test::Octets(300000);
  std::thread writer = test::FeedFifo(fifo, octets);
  std::string read = ReadWholeFile(fifo);
  writer.join();
  EXPECT_EQ(read, octets);
}

// Runs `work` in a child process, as the unprivileged user `uid` when one is given; what it
// returns (or the failure's text).
std::string InChild(const std::function<std::string()>& work, uid_t uid = 0) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string out;
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      out = "cannot become the user";
    } else {
      try {
        out = work();
      } catch (const std::exception& e) {
        out = e.what();
      }
    }
    const ssize_t ignored = ::write(pipe[1], out.data(), out.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return out;
}

// Runs ReplaceFileContent as the unprivileged user `uid` in a child process; the error text,
// empty on success.
std::string ReplaceAs(uid_t uid, const std::filesystem::path& file, const std::string& octets) {
  return InChild(
      [&] {
        ReplaceFileContent(file, octets);
        return std::string();
      },
      uid);
}

// What only an unprivileged caller meets: a file it may write in a folder it may not, a file
// of another owner, and a file it may not write at all, though the folder would let it
// replace it.
TEST(FileWriterTest, AnUnprivilegedCallerWritesInPlaceOrIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user to write as";
  constexpr uid_t kUser = 65534;
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    mode_t folderMode;
    std::string error;  // after the create message
  } cases[] = {
      {"own file in a folder the caller may not change", kUser, 0644, 0755, ""},
      {"another owner's file the caller may write", 0, 0666, 0777, ""},
      {"a file the caller may not write", 0, 0644, 0777, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto folder = dir / c.what;
    std::filesystem::create_directory(folder);
    const auto file = folder / "doc.bin";
    test::WriteFile(file, "old content");
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const std::string error = ReplaceAs(kUser, file, "new");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(test::ReadFile(file), "new");
    } else {
      EXPECT_EQ(error, "Cannot create file \"" + file.string() + "\". " + c.error);
      EXPECT_EQ(test::ReadFile(file), "old content");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  }
}
namespace fs = std::filesystem;

// The files this process has open: where each is, and its mode.
std::map<int, std::pair<std::string, mode_t>> OpenFiles() {
  std::map<int, std::pair<std::string, mode_t>> files;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path to = fs::read_symlink(entry.path(), error);
    struct stat info {};
    if (!error && ::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files[std::stoi(entry.path().filename().string())] = {to.string(), info.st_mode & 07777};
    }
  }
  return files;
}

// Where the writer of `target` stages its content and with what mode, seen while it writes.
std::string StagedAs(const fs::path& target) {
  const auto before = OpenFiles();
  FileWriter writer(target);
  writer.Write("new content");
  std::string staged;
  for (const auto& [fd, file] : OpenFiles()) {
    if (!before.contains(fd)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.second));
      staged += file.first + " " + mode;
    }
  }
  writer.Commit();
  return staged;
}

// The content is staged owner-only, beside the target or in the user's own folder, never in
// a folder that every user may write; the target's mode comes only with the commit.
TEST(FileWriterTest, StagedContentIsPrivateAndNeverInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user to write as";
  constexpr uid_t kUser = 65534;
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path home = dir / "home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
  const fs::path readOnly = dir / "read-only";
  fs::create_directory(readOnly);
  struct Case {
    const char* what;
    fs::path target;
    std::function<void()> prepare;
    fs::path stagedIn;
  } cases[] = {
      {"a 0644 file", folder / "plain", [&] { test::WriteFile(folder / "plain", "old"); }, folder},
      {"a hard-linked file", folder / "linked",
       [&] {
         test::WriteFile(folder / "linked", "old");
         fs::create_hard_link(folder / "linked", folder / "other");
       },
       folder},
      {"a file in a folder the writer may not change", readOnly / "t",
       [&] { test::WriteFile(readOnly / "t", "old"); }, home / ".local/state/eOlvestraSOAP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ASSERT_EQ(::chown(c.target.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(c.target.c_str(), 0644), 0);
    const std::string staged = InChild(
        [&] {
          ::setenv("HOME", home.c_str(), 1);
          ::unsetenv("XDG_STATE_HOME");
          return StagedAs(c.target);
        },
        kUser);
    EXPECT_TRUE(staged.starts_with(c.stagedIn.string() + "/")) << staged;
    EXPECT_TRUE(staged.ends_with(" 0600")) << staged;
    EXPECT_EQ(test::ReadFile(c.target), "new content");
    struct stat info {};
    ASSERT_EQ(::stat(c.target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t{0644});
  }
  struct stat own {};
  ASSERT_EQ(::stat((home / ".local/state/eOlvestraSOAP").c_str(), &own), 0);
  EXPECT_EQ(own.st_mode & 07777, mode_t{0700});
  EXPECT_EQ(test::NamesIn(home / ".local/state/eOlvestraSOAP"), std::set<std::string>());
}

// A leftover of a writer that has ended goes with the next write of its target; one of a
// writer still running, or of another target, stays.
TEST(FileWriterTest, TheNextWriterRemovesWhatEndedWritersLeft) {
  test::TempDir dir;
  test::WriteFile(dir / "t", "old");
  fs::create_hard_link(dir / "t", dir / "other");
  const std::string ended = InChild([] { return StagingTag(); });
  int alive[2];
  ASSERT_EQ(::pipe(alive), 0);
  const pid_t running = ::fork();
  if (running == 0) {
    const std::string& tag = StagingTag();
    const ssize_t ignored = ::write(alive[1], tag.data(), tag.size());
    (void)ignored;
    ::pause();
    ::_exit(0);
  }
  char buffer[128];
  const ssize_t got = ::read(alive[0], buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  const std::string live(buffer, static_cast<std::size_t>(got));
  ::close(alive[0]);
  ::close(alive[1]);
  const std::string endedName = "." + std::string("t.") + ended + ".1.tmp";
  const std::string liveName = ".t." + live + ".2.tmp";
  const std::string otherTarget = ".u." + ended + ".3.tmp";
  const std::string earlierBoot = ".t.1-000000000000-1.4.tmp";
  for (const std::string& name : {endedName, liveName, otherTarget, earlierBoot}) {
    test::WriteFile(dir / name, "left");
  }
  ReplaceFileContent(dir / "t", "new");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_EQ(test::ReadFile(dir / "other"), "new");
  EXPECT_EQ(test::NamesIn(dir.path()), (std::set<std::string>{"t", "other", liveName, otherTarget}));
}

// A file system of its own, small enough to fill; unmounted when done.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at, const char* size) : at_(at) {
    fs::create_directory(at);
    const std::string options = std::string("size=") + size + ",mode=0755";
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      unavailable_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (unavailable_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  const std::string& Unavailable() const { return unavailable_; }

 private:
  fs::path at_;
  std::string unavailable_;
};

// A document that does not fit beside a hard-linked file's old content fails before a single
// old octet changes, and leaves nothing of its own on the full disk.
TEST(FileWriterTest, AFullDiskFailsBeforeAnInPlaceTargetChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  test::TempDir dir;
  const SmallFileSystem small(dir / "small", "2m");
  if (!small.Unavailable().empty()) GTEST_SKIP() << small.Unavailable();
  const fs::path target = dir / "small" / "t";
  const std::string old = test::Octets(600000);
  test::WriteFile(target, old);
  fs::create_hard_link(target, dir / "small" / "other");
  const std::string document(1300000, 'n');
  EXPECT_EQ(test::FailureOf([&] { ReplaceFileContent(target, document); }),
            (test::Failure{"EFileError", "Cannot create file \"" + target.string() +
                                             "\". No space left on device"}));
  EXPECT_EQ(test::ReadFile(dir / "small" / "other"), old);
  EXPECT_EQ(test::NamesIn(dir / "small"), (std::set<std::string>{"other", "t"}));

  // What fits is written, to exactly its length.
  ReplaceFileContent(target, document.substr(0, 300000));
  EXPECT_EQ(test::ReadFile(dir / "small" / "other"), document.substr(0, 300000));
  EXPECT_EQ(test::NamesIn(dir / "small"), (std::set<std::string>{"other", "t"}));
}

}  // namespace
}  // namespace eolvestra
