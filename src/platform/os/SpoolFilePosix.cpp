#include "platform/os/SpoolFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/os/PosixFile.h"

namespace eolvestra {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// A new folder only this user can enter (mkdtemp makes it 0700), under the system's
// temporary folder; it holds the copy only while it is being opened.
std::filesystem::path PrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "eolvestra-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) posix::FailCreate(base, errno);
  return pattern;
}

// An open file of mode 0600 without a name in `folder`; -1 with errno set on failure.
int OpenUnnamed(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Older kernels and some file systems have no unnamed files.
  if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return unnamed;
  }
#endif
  const std::filesystem::path name = folder / "copy";
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

struct SpoolFile::Copy {
  posix::UniqueFd fd;
};

SpoolFile::SpoolFile(SendFile& source) : source_(source), folder_(PrivateFolder()) {
  const int opened = OpenUnnamed(folder_);
  const int error = errno;
  ::rmdir(folder_.c_str());
  if (opened < 0) posix::FailCreate(folder_, error);
  copy_ = std::make_unique<Copy>();
  copy_->fd = posix::UniqueFd(opened);
  std::vector<char> buffer(kPiece);
  for (std::size_t got; (got = source.ReadOn(buffer.data(), buffer.size())) > 0;) {
    if (!posix::WriteAll(copy_->fd.get(), {buffer.data(), got})) {
      posix::FailCreate(folder_, errno);
    }
    size_ += got;
  }
}

SpoolFile::~SpoolFile() = default;

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::pread(copy_->fd.get(), into, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      throw EFileError(
          FileErrorText(FileText::kCannotRead, posix::FullPath(folder_), std::strerror(errno)));
    }
  }
}

}  // namespace eolvestra
