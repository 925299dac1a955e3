/*
 * Reads, sends and appends to files through POSIX descriptors, turning failed opens and reads into
 * EFileError with the system's reason. ReadWholeFile returns a file's content in one string;
 * SendFile records size and times when it opens a regular file, serves octets through ReadAt or
 * ReadOn and compares the records in CheckUnchanged. Appending reports failure as false instead of
 * throwing. The read and write loops retry calls that a signal interrupted, and errno is taken
 * before building a path can overwrite it.
 */
#include "platform/os/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Errors.h"
#include "platform/os/LargeBuffer.h"
#include "platform/os/PosixFile.h"

namespace eolvestra {
namespace posix {

std::string FullPath(const std::filesystem::path& file) {
  // With an error_code, a path that cannot be made absolute does not throw; the name is then shown
  // as given, so reporting one failure does not raise another.
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(file, ignored);
  return (full.empty() ? file : full).string();
}

namespace {

[[noreturn]] void Fail(FileText text, const std::string& shown, int error) {
  throw EFileError(FileErrorText(text, shown, std::strerror(error)));
}

}  // namespace

[[noreturn]] void FailOpen(const std::filesystem::path& file, int error) {
  Fail(FileText::kCannotOpen, FullPath(file), error);
}

[[noreturn]] void FailCreate(const std::filesystem::path& file, int error) {
  Fail(FileText::kCannotCreate, FullPath(file), error);
}

bool WriteAll(int fd, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t written = ::write(fd, octets.data(), octets.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // A write may take fewer octets than asked: after 60 of 100, the next round starts with the
    // remaining 40. When a later round fails, the earlier octets stay written.
    octets.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace posix

using posix::FailOpen;
using posix::FullPath;
using posix::UniqueFd;

namespace {

// Reads up to `size` octets; 0 at the end of the file. `shown` names the file in a failure.
std::size_t ReadSome(int fd, char* into, std::size_t size, const std::string& shown) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      posix::Fail(FileText::kCannotRead, shown, errno);
    }
  }
}

// The rest of an open file, up to its end, after the `content` already read.
std::string ReadToEnd(int fd, const std::string& shown, std::string content) {
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = ReadSome(fd, buffer, sizeof buffer, shown);
    if (got == 0) {
      return content;
    }
    content.append(buffer, got);
  }
}

int OpenForReading(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailOpen(file, errno);
  }
  return fd;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& file, std::string_view shownName) {
  const std::string shown = shownName.empty() ? FullPath(file) : std::string(shownName);
  const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened < 0) {
    posix::Fail(FileText::kCannotOpen, shown, errno);
  }
  UniqueFd fd(opened);
  std::string content;
  // Straight into a buffer of the file's size: a large document is neither grown step by
  // step nor copied through a small buffer.
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    ReserveLarge(content, size);
    content.resize(size);
    std::size_t used = 0;
    // One read may give less than asked, so reading goes on until the buffer is full or the file
    // ends early.
    while (used < size) {
      const std::size_t got = ReadSome(fd.get(), content.data() + used, size - used, shown);
      if (got == 0) {
        break;
      }
      used += got;
    }
    content.resize(used);
    // The end has been reached already, as the file shrank after fstat. A full buffer proves
    // nothing about the end, so that case reads on below.
    if (used < size) {
      return content;
    }
  }
  // Whatever follows: a file that grew meanwhile, or one whose size is not known.
  return ReadToEnd(fd.get(), shown, std::move(content));
}

bool IsReadableFile(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  return fd && ::fstat(fd.get(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// When the open throws, no object exists and the destructor does not run, so a built SendFile
// holds an open descriptor.
SendFile::SendFile(const std::filesystem::path& file) : file_(file), fd_(OpenForReading(file)) {
  struct stat info {};
  // An empty file, a pipe or a failed fstat leaves size_ at 0, so Streamed() is false.
  if (::fstat(static_cast<int>(fd_), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size_ = static_cast<std::uint64_t>(info.st_size);
    modified_[0] = info.st_mtim.tv_sec;
    modified_[1] = info.st_mtim.tv_nsec;
    changed_[0] = info.st_ctim.tv_sec;
    changed_[1] = info.st_ctim.tv_nsec;
  }
}

SendFile::~SendFile() {
  ::close(static_cast<int>(fd_));
}

std::size_t SendFile::ReadOn(char* into, std::size_t size) {
  return ReadSome(static_cast<int>(fd_), into, size, FullPath(file_));
}

std::size_t SendFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  for (;;) {
    // pread leaves the file position alone, so the same offset can be read again and ReadOn is not
    // disturbed.
    const ssize_t got = ::pread(static_cast<int>(fd_), into, size, static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      const int error = errno;  // before FullPath can change it
      posix::Fail(FileText::kCannotRead, FullPath(file_), error);
    }
  }
}

// A write in place keeps the size but moves both times; nanoseconds tell writes in the same
// second apart.
void SendFile::CheckUnchanged() const {
  struct stat info {};
  if (::fstat(static_cast<int>(fd_), &info) != 0) {
    const int error = errno;  // before FullPath can change it
    posix::Fail(FileText::kCannotRead, FullPath(file_), error);
  }
  const auto same = [](const timespec& now, const std::int64_t(&then)[2]) {
    return now.tv_sec == then[0] && now.tv_nsec == then[1];
  };
  // The change time also moves when a program sets the modification time back, which the first two
  // tests would miss.
  if (static_cast<std::uint64_t>(info.st_size) != size_ || !same(info.st_mtim, modified_) ||
      !same(info.st_ctim, changed_)) {
    RaiseChanged("it was modified meanwhile");
  }
}

// The mode applies to a newly made file, less the umask. O_APPEND moves each write to the current
// end, even when another process has appended meanwhile. A failed open leaves fd_ at -1, which the
// other methods test.
AppendFile::AppendFile(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600)) {}

AppendFile::~AppendFile() {
  if (fd_ != -1) ::close(static_cast<int>(fd_));
}

bool AppendFile::Append(std::string_view octets) {
  return fd_ != -1 && posix::WriteAll(static_cast<int>(fd_), octets);
}

void SendFile::RaiseChanged(const std::string& how) const {
  throw EFileError(FileErrorText(FileText::kChangedWhileSent, FullPath(file_), how));
}

}  // namespace eolvestra
