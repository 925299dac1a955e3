// What only the POSIX file layer has: pipes, users and permission bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/Fifo.h"
#include "common/TempDir.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"

namespace eolvestra {
namespace {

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

// Runs ReplaceFileContent as the unprivileged user `uid` in a child process; the error text,
// empty on success.
std::string ReplaceAs(uid_t uid, const std::filesystem::path& file, const std::string& octets) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string error;
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
      error = "cannot become the user";
    } else {
      try {
        ReplaceFileContent(file, octets);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    const ssize_t ignored = ::write(pipe[1], error.data(), error.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return error;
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
}  // namespace
}  // namespace eolvestra
