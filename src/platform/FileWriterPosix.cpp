#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileAccess.h"
#include "platform/PosixFile.h"

// One policy for every file the library writes. The content always goes to a temporary file
// first, so nothing of the target is touched before the whole content exists; how it then
// becomes the target's depends on what the target is.
namespace eolvestra {
namespace {

using posix::FailCreate;
using posix::UniqueFd;
using posix::WriteAll;

enum class Way {
  // The temporary file, beside the target, is renamed over it: whole-old or whole-new even
  // when the process dies on the way.
  Replace,
  // The target's own file is rewritten from the temporary one: a file with other hard
  // links, one whose owner the caller cannot give a new file, or one in a folder the caller
  // may not change keeps its identity, links, mode and owner.
  InPlace,
  // A pipe or a device is written as the content comes; renaming over it would put a plain
  // file in its place.
  Direct,
};

// The file a path ends at after every symbolic link; it need not exist.
std::filesystem::path ThroughLinks(const std::filesystem::path& target) {
  std::filesystem::path path = target;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return path;
    }
    std::error_code error;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) {
      FailCreate(target, error.value());
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  FailCreate(target, ELOOP);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

bool Allowed(const std::filesystem::path& path, int how) {
  return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// A new file under a free name in `folder`; an empty descriptor with errno set on failure.
UniqueFd CreateTemp(const std::filesystem::path& folder, const std::filesystem::path& target,
                    std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TemporaryNameFor(folder, target);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return UniqueFd(fd);
    }
  }
  errno = EEXIST;
  return UniqueFd();
}

// Gives the replacing file the mode and owner of the file it replaces. False when the owner
// cannot be given (only a privileged caller may give a file away).
bool TakeOver(int fd, const struct stat& existing) {
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) {
    return false;
  }
  if ((mine.st_uid != existing.st_uid || mine.st_gid != existing.st_gid) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

void SyncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems cannot sync a folder; the file itself is on disk already.
  if (fd) {
    ::fsync(fd.get());
  }
}

}  // namespace

struct FileWriter::Impl {
  std::filesystem::path target;  // as the caller named it, for messages
  std::filesystem::path file;    // the file written: the target after its links
  Way way = Way::Replace;
  std::filesystem::path temp;
  UniqueFd fd;  // the temporary file, or the target itself when Direct
  bool finished = false;

  void Discard() noexcept {
    fd = UniqueFd();
    if (!temp.empty()) {
      ::unlink(temp.c_str());
      temp.clear();
    }
    finished = true;
  }
};

FileWriter::FileWriter(const std::filesystem::path& target) : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.target = target;
  if (target.empty() || !target.has_filename()) {
    FailCreate(target, EISDIR);
  }
  w.file = ThroughLinks(target);
  struct stat existing {};
  const bool exists = ::stat(w.file.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    FailCreate(target, errno);
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    FailCreate(target, EISDIR);
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    w.way = Way::Direct;
    return;
  }
  // A file without any write permission stops every writer, also one whose privileges would
  // pass over it, as the read-only attribute does on Windows.
  if (exists && ((existing.st_mode & 0222) == 0 || !Allowed(w.file, W_OK))) {
    FailCreate(target, EACCES);
  }
  const std::filesystem::path folder = FolderOf(w.file);
  const bool folderWritable = Allowed(folder, W_OK | X_OK);
  w.way = !exists || (existing.st_nlink == 1 && folderWritable) ? Way::Replace : Way::InPlace;
  std::error_code noTempFolder;
  const std::filesystem::path stage = folderWritable || w.way == Way::Replace
                                          ? folder
                                          : std::filesystem::temp_directory_path(noTempFolder);
  w.fd = CreateTemp(noTempFolder ? std::filesystem::path("/tmp") : stage, w.file, w.temp);
  if (!w.fd) {
    FailCreate(target, errno);
  }
  if (exists && w.way == Way::Replace && !TakeOver(w.fd.get(), existing)) {
    w.way = Way::InPlace;
  }
}

FileWriter::~FileWriter() {
  Abort();
}

void FileWriter::Abort() noexcept {
  impl_->Discard();
}

void FileWriter::Fail(int error) {
  const std::filesystem::path target = impl_->target;
  impl_->Discard();
  FailCreate(target, error);
}

void FileWriter::OpenDirect() {
  impl_->fd = UniqueFd(::open(impl_->file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!impl_->fd) {
    Fail(errno);
  }
}

void FileWriter::Write(std::string_view octets) {
  Impl& w = *impl_;
  if (w.finished) {
    FailCreate(w.target, EBADF);
  }
  if (w.way == Way::Direct && !w.fd) {
    OpenDirect();
  }
  if (!WriteAll(w.fd.get(), octets)) {
    Fail(errno);
  }
}

void FileWriter::Commit() {
  Impl& w = *impl_;
  if (w.finished) {
    FailCreate(w.target, EBADF);
  }
  switch (w.way) {
    case Way::Direct:
      if (!w.fd) {
        OpenDirect();  // an empty content still reaches the pipe as its end
      }
      if (!w.fd.Close()) {
        Fail(errno);
      }
      break;
    case Way::Replace:
      if (::fsync(w.fd.get()) != 0 || !w.fd.Close() ||
          ::rename(w.temp.c_str(), w.file.c_str()) != 0) {
        Fail(errno);
      }
      w.temp.clear();
      SyncFolder(FolderOf(w.file));
      break;
    case Way::InPlace:
      CopyIntoTarget();
      break;
  }
  w.Discard();
}

// The whole content is in the temporary file; only now is the target opened and rewritten.
void FileWriter::CopyIntoTarget() {
  Impl& w = *impl_;
  const UniqueFd out(::open(w.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!out || ::lseek(w.fd.get(), 0, SEEK_SET) != 0) {
    Fail(errno);
  }
  char buffer[64 * 1024];
  off_t size = 0;
  for (;;) {
    const ssize_t got = ::read(w.fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 || !WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
      Fail(errno);
    }
    if (got == 0) {
      break;
    }
    size += got;
  }
  if (::ftruncate(out.get(), size) != 0 || ::fsync(out.get()) != 0) {
    Fail(errno);
  }
}

}  // namespace eolvestra
