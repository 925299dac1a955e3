#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriter.h"
#include "platform/os/PosixFile.h"

// One policy for every file the library writes. The content always goes to a private
// temporary file first, so nothing of the target is touched before the whole content
// exists; how it then becomes the target's depends on what the target is at that moment.
namespace eolvestra {
namespace {

using posix::FailCreate;
using posix::FullPath;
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

constexpr mode_t kPrivate = 0600;

struct Found {
  std::filesystem::path file;
  struct stat info {};
  bool exists = false;
};

// The file a path ends at after every symbolic link, and what it is; it need not exist.
Found ThroughLinks(const std::filesystem::path& target) {
  Found found{target};
  for (int hop = 0; hop < 40; ++hop) {
    if (::lstat(found.file.c_str(), &found.info) != 0) {
      if (errno != ENOENT) FailCreate(target, errno);
      return found;
    }
    if (!S_ISLNK(found.info.st_mode)) {
      found.exists = true;
      return found;
    }
    std::error_code error;
    const std::filesystem::path to = std::filesystem::read_symlink(found.file, error);
    if (error) FailCreate(target, error.value());
    found.file = to.is_absolute() ? to : found.file.parent_path() / to;
  }
  FailCreate(target, ELOOP);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// A file without any write permission stops every writer, also one whose privileges would
// pass over it, as the read-only attribute does on Windows. The owner's bits decide for the
// owner, as the kernel's own check does; only another user's file needs the kernel asked.
bool MayWrite(const std::filesystem::path& file, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return false;
  const uid_t me = ::geteuid();
  if (me == 0) return true;
  if (info.st_uid == me) return (info.st_mode & S_IWUSR) != 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Whether a file made by O_TMPFILE can be given a name: through /proc, or with the
// privilege that linkat(AT_EMPTY_PATH) asks for.
bool UnnamedFilesLinkable() {
#if defined(O_TMPFILE)
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
  return linkable;
#else
  return false;
#endif
}

bool LinkUnnamed(int fd, const std::filesystem::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

void SyncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems cannot sync a folder; the file itself is on disk already.
  if (fd) ::fsync(fd.get());
}

// An exclusive lock on the whole file, tried until `wait` has passed. Open-file-description
// locks exclude other threads of this process too, which classic record locks would not.
// A file system without locks is written unlocked rather than not at all.
bool LockExclusive(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause(1);
  for (;;) {
#if defined(F_OFD_SETLK)
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool taken = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
    if (taken) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK && errno != EINTR) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Space for `size` octets, so that a full disk fails before an old octet is overwritten.
// The length stays as it is (the old content stays whole) where the system can reserve
// beyond the end; elsewhere the file grows and goes back on failure. 0 or the error number.
int Reserve(int fd, off_t old, off_t size) {
  if (size == 0) return 0;
#if defined(FALLOC_FL_KEEP_SIZE)
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
#endif
  if (size <= old) return 0;
  const int error = ::posix_fallocate(fd, old, size - old);
  if (error == 0) return 0;
  if (::ftruncate(fd, old) != 0) return errno;
  // A file system that can reserve nothing is written as it is.
  return error == EOPNOTSUPP || error == EINVAL ? 0 : error;
}

// Copies `size` octets of `from` over the start of `to`; false with errno set on failure.
bool CopyOver(int from, int to, off_t size) {
  std::vector<char> buffer(std::min<off_t>(size, 1 << 20));
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the staged content cannot have shrunk
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done),
                                   at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
    at += got;
  }
  return true;
}

}  // namespace

struct FileWriter::Impl {
  std::filesystem::path target;  // as the caller named it, for messages
  std::filesystem::path file;    // the file written: the target after its links
  std::chrono::milliseconds lockWait{};
  Way way = Way::Replace;
  std::filesystem::path stage;  // the temporary file's folder
  bool beside = true;           // `stage` is the target's folder
  std::filesystem::path temp;   // its name; empty while it has none (O_TMPFILE)
  mode_t tempMode = kPrivate;   // the mode it was made with, umask applied
  bool newFileMode = false;     // made with the mode of a new file: nothing to give it
  UniqueFd fd;                  // the temporary file, or the target itself when Direct
  off_t size = 0;               // octets written
  bool finished = false;

  void Discard() noexcept {
    fd = UniqueFd();
    if (!temp.empty()) {
      ::unlink(temp.c_str());
      temp.clear();
    }
    finished = true;
  }

  [[noreturn]] void Fail(int error) {
    Discard();
    FailCreate(target, error);
  }

  // The write failed with `error` after the target was touched: the whole new content stays
  // in `kept`, which the message names.
  [[noreturn]] void FailKept(int error, const std::filesystem::path& kept) {
    Discard();
    throw EFileError(FileErrorText(FileText::kKeptAside, FullPath(target), std::strerror(error),
                                   FullPath(kept)));
  }

  // A new, private file in `folder`; false with errno set on failure.
  bool CreateTemp(const std::filesystem::path& folder, bool targetExists) {
    stage = folder;
#if defined(O_TMPFILE)
    if (UnnamedFilesLinkable()) {
      // Unnamed, it is nobody's to open, so a new target's may have a new file's mode at once.
      const mode_t mode = targetExists ? kPrivate : 0666;
      fd = UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (fd) {
        tempMode = mode & ~posix::ProcessUmask();
        newFileMode = !targetExists;
        return true;
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
#endif
    RemoveLeftovers(folder, file);
    for (int attempt = 0; attempt < 16; ++attempt) {
      temp = TemporaryNameFor(folder, file, StagingTag());
      fd = UniqueFd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate));
      if (fd) {
        tempMode = kPrivate & ~posix::ProcessUmask();
        return true;
      }
      temp.clear();
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  // Gives the temporary file a name in its folder, if it has none yet.
  bool NameTemp() {
    if (!temp.empty()) return true;
    const std::filesystem::path name = TemporaryNameFor(stage, file, StagingTag());
    if (!LinkUnnamed(fd.get(), name)) return false;
    temp = name;
    return true;
  }

  // Gives the replacing file the mode and owner the target has now. False when the owner
  // cannot be given (only a privileged caller may give a file away).
  bool TakeOver(const struct stat& now) {
    if (now.st_uid != ::geteuid() && ::fchown(fd.get(), now.st_uid, now.st_gid) != 0) {
      return false;
    }
    if (now.st_gid != ::getegid()) {
      struct stat mine {};  // a folder's set-group-ID bit may have given it the group already
      if (::fstat(fd.get(), &mine) != 0 ||
          (mine.st_gid != now.st_gid && ::fchown(fd.get(), -1, now.st_gid) != 0)) {
        return false;
      }
    }
    const mode_t mode = now.st_mode & 07777;
    return (!newFileMode && mode == tempMode) || ::fchmod(fd.get(), mode) == 0;
  }

  void Replace();
  void CopyInPlace();
};

FileWriter::FileWriter(const std::filesystem::path& target, std::chrono::milliseconds lockWait)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.target = target;
  w.lockWait = lockWait;
  if (target.empty() || !target.has_filename()) FailCreate(target, EISDIR);
  const Found found = ThroughLinks(target);
  w.file = found.file;
  const struct stat& existing = found.info;
  if (found.exists && S_ISDIR(existing.st_mode)) FailCreate(target, EISDIR);
  if (found.exists && !S_ISREG(existing.st_mode)) {
    w.way = Way::Direct;
    return;
  }
  if (found.exists && !MayWrite(w.file, existing)) FailCreate(target, EACCES);
  const bool keepsIdentity =
      found.exists && (existing.st_nlink > 1 ||
                       (existing.st_uid != ::geteuid() && ::geteuid() != 0));
  w.way = keepsIdentity ? Way::InPlace : Way::Replace;
  if (w.CreateTemp(FolderOf(w.file), found.exists)) return;
  // A file the caller may write in a folder it may not change: staged in the user's own
  // folder, never in a shared one.
  if (!found.exists || (errno != EACCES && errno != EPERM)) FailCreate(target, errno);
  std::error_code noFolder;
  const std::filesystem::path own = PrivateStagingFolder(noFolder);
  if (noFolder) FailCreate(target, noFolder.value());
  w.way = Way::InPlace;
  w.beside = false;
  if (!w.CreateTemp(own, true)) FailCreate(target, errno);
}

FileWriter::~FileWriter() {
  Abort();
}

void FileWriter::Abort() noexcept {
  impl_->Discard();
}

void FileWriter::Write(std::string_view octets) {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, EBADF);
  if (w.way == Way::Direct && !w.fd) {
    w.fd = UniqueFd(::open(w.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!w.fd) w.Fail(errno);
  }
  if (!WriteAll(w.fd.get(), octets)) w.Fail(errno);
  w.size += static_cast<off_t>(octets.size());
}

void FileWriter::Commit() {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, EBADF);
  switch (w.way) {
    case Way::Direct:
      if (!w.fd) Write({});  // an empty content still reaches the pipe as its end
      if (!w.fd.Close()) w.Fail(errno);
      break;
    case Way::Replace:
      w.Replace();
      break;
    case Way::InPlace:
      if (::fsync(w.fd.get()) != 0) w.Fail(errno);
      w.CopyInPlace();
      break;
  }
  w.Discard();
}

// What the target is now decides: a file made read-only meanwhile is refused, one that got
// other links or another owner is written in place, any other takes the mode it has now.
void FileWriter::Impl::Replace() {
  if (::fsync(fd.get()) != 0) Fail(errno);
  // Unnamed, for a target that was not there: linked in under its name at once, which fails
  // if a file has come there meanwhile; only then is there anything to look at.
  if (newFileMode && temp.empty()) {
    if (LinkUnnamed(fd.get(), file)) {
      SyncFolder(stage);
      return;
    }
    if (errno != EEXIST) Fail(errno);
  }
  struct stat now {};
  const bool exists = ::stat(file.c_str(), &now) == 0;
  if (exists && !MayWrite(file, now)) Fail(EACCES);
  if (exists && (now.st_nlink > 1 || !TakeOver(now))) {
    CopyInPlace();
    return;
  }
  if (!exists && !newFileMode && ::fchmod(fd.get(), 0666 & ~posix::ProcessUmask()) != 0) {
    Fail(errno);
  }
  if (!NameTemp() || !fd.Close() || ::rename(temp.c_str(), file.c_str()) != 0) Fail(errno);
  temp.clear();
  SyncFolder(stage);
}

// The whole content is in the temporary file; only now is the target opened, locked against
// other writers and rewritten. Before its first octet changes, the temporary file is kept
// under the recovery name and the space is reserved; the recovery copy goes only once the
// target is whole.
void FileWriter::Impl::CopyInPlace() {
  const UniqueFd out(::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!out) Fail(errno);
  if (!LockExclusive(out.get(), lockWait)) {
    Discard();
    FailLocked(FullPath(target), lockWait);
  }
  struct stat now {};
  if (::fstat(out.get(), &now) != 0) Fail(errno);
  if ((now.st_mode & 0222) == 0) Fail(EACCES);
  const std::filesystem::path kept = RecoveryNameFor(stage, file, beside);
  RemoveLeftovers(stage, file);  // a writer killed while it named its copy left it
  if (!NameTemp() || ::rename(temp.c_str(), kept.c_str()) != 0) Fail(errno);
  temp.clear();
  SyncFolder(stage);
  if (const int error = Reserve(out.get(), now.st_size, size); error != 0) {
    ::unlink(kept.c_str());
    Fail(error);
  }
  if (!CopyOver(fd.get(), out.get(), size) || ::ftruncate(out.get(), size) != 0 ||
      ::fsync(out.get()) != 0) {
    FailKept(errno, kept);
  }
  ::unlink(kept.c_str());
}

}  // namespace eolvestra
