#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriterPolicy.h"
#include "platform/os/PosixFile.h"

// The POSIX calls of the file writer's policy (FileWriterPolicy.h).
namespace eolvestra {
namespace {

using posix::FailCreate;
using posix::UniqueFd;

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

// Open-file-description locks exclude other threads of this process too, which classic
// record locks would not.
LockTry TryLock(int fd) {
#if defined(F_OFD_SETLK)
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool taken = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
  if (taken) return LockTry::Taken;
  const bool busy = errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK || errno == EINTR;
  return busy ? LockTry::Busy : LockTry::Unsupported;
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

// Gives the temporary file a name in its folder, if it has none yet.
bool NameTemp(int fd, std::filesystem::path& temp, const std::filesystem::path& stage,
              const std::filesystem::path& file) {
  if (!temp.empty()) return true;
  const std::filesystem::path name = TemporaryNameFor(stage, file, StagingTag());
  if (!LinkUnnamed(fd, name)) return false;
  temp = name;
  return true;
}

struct PosixCalls {
  using Handle = UniqueFd;
  using Error = int;
  struct Now : FileFacts {
    struct stat info {};
  };

  static constexpr Error kNotAFile = EISDIR;
  static constexpr Error kFinished = EBADF;
  static constexpr Error kDenied = EACCES;
  static constexpr Error kTaken = EEXIST;

  mode_t tempMode = kPrivate;  // the temporary file's mode, umask applied
  bool newFileMode = false;    // made with the mode of a new file: nothing to give it

  static Error LastError() { return errno; }
  static bool IsDenied(Error error) { return error == EACCES || error == EPERM; }
  static bool IsTaken(Error error) { return error == EEXIST; }
  [[noreturn]] static void FailCreate(const std::filesystem::path& file, Error error) {
    posix::FailCreate(file, error);
  }
  static std::string FullPath(const std::filesystem::path& file) { return posix::FullPath(file); }
  static std::string ErrorText(Error error) { return std::strerror(error); }
  static bool IsOpen(const Handle& fd) { return static_cast<bool>(fd); }
  static bool WriteAll(const Handle& fd, std::string_view octets) {
    return posix::WriteAll(fd.get(), octets);
  }
  static bool Close(Handle& fd) { return fd.Close(); }
  static bool Sync(const Handle& fd) { return ::fsync(fd.get()) == 0; }
  static void Remove(const std::filesystem::path& file) { ::unlink(file.c_str()); }

  static WriteTarget Inspect(const std::filesystem::path& target) {
    const Found found = ThroughLinks(target);
    const struct stat& existing = found.info;
    if (found.exists && S_ISDIR(existing.st_mode)) FailCreate(target, EISDIR);
    if (found.exists && !S_ISREG(existing.st_mode)) return {found.file, WriteWay::Direct, true};
    if (found.exists && !MayWrite(found.file, existing)) FailCreate(target, EACCES);
    const bool keepsIdentity =
        found.exists && (existing.st_nlink > 1 ||
                         (existing.st_uid != ::geteuid() && ::geteuid() != 0));
    return {found.file, keepsIdentity ? WriteWay::InPlace : WriteWay::Replace, found.exists};
  }

  Tried CreateUnnamed(const std::filesystem::path& folder, bool targetExists, Handle& fd) {
#if defined(O_TMPFILE)
    if (UnnamedFilesLinkable()) {
      // Unnamed, it is nobody's to open, so a new target's may have a new file's mode at once.
      const mode_t mode = targetExists ? kPrivate : 0666;
      fd = UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (fd) {
        tempMode = mode & ~posix::ProcessUmask();
        newFileMode = !targetExists;
        return Tried::Done;
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Tried::Failed;
    }
#endif
    return Tried::NotHere;
  }

  bool CreateNamed(const std::filesystem::path& temp, Handle& fd) {
    fd = UniqueFd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate));
    if (!fd) return false;
    tempMode = kPrivate & ~posix::ProcessUmask();
    return true;
  }

  static bool OpenDirect(const std::filesystem::path& file, Handle& fd) {
    fd = UniqueFd(::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    return static_cast<bool>(fd);
  }

  // Unnamed, for a target that was not there: linked in under its name at once, which fails
  // if a file has come there meanwhile; only then is there anything to look at.
  Tried LinkInNew(const Handle& fd, const std::filesystem::path& temp,
                  const std::filesystem::path& file, const std::filesystem::path& stage) const {
    if (!newFileMode || !temp.empty()) return Tried::NotHere;
    if (LinkUnnamed(fd.get(), file)) {
      SyncFolder(stage);
      return Tried::Done;
    }
    return errno == EEXIST ? Tried::NotHere : Tried::Failed;
  }

  static Now Look(const std::filesystem::path& file) {
    Now now;
    now.exists = ::stat(file.c_str(), &now.info) == 0;
    now.writable = now.exists && MayWrite(file, now.info);
    now.links = now.info.st_nlink;
    return now;
  }

  static Now Look(const Handle& fd) {
    Now now;
    now.exists = ::fstat(fd.get(), &now.info) == 0;
    now.writable = (now.info.st_mode & 0222) != 0;
    now.links = now.info.st_nlink;
    now.size = static_cast<std::uint64_t>(now.info.st_size);
    return now;
  }

  // Gives the replacing file the mode and owner the target has now. False when the owner
  // cannot be given (only a privileged caller may give a file away).
  bool TakeOver(const Handle& fd, const Now& target) const {
    const struct stat& now = target.info;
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

  bool MoveOver(Handle& fd, std::filesystem::path& temp, const std::filesystem::path& file,
                const std::filesystem::path& stage, const Now& now) const {
    if (!now.exists && !newFileMode && ::fchmod(fd.get(), 0666 & ~posix::ProcessUmask()) != 0) {
      return false;
    }
    if (!NameTemp(fd.get(), temp, stage, file) || !fd.Close() ||
        ::rename(temp.c_str(), file.c_str()) != 0) {
      return false;
    }
    SyncFolder(stage);
    return true;
  }

  static bool OpenTarget(const std::filesystem::path& file, Handle& out) {
    out = UniqueFd(::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    return static_cast<bool>(out);
  }

  static LockTry TryLock(const Handle& fd) { return eolvestra::TryLock(fd.get()); }

  // The temporary file under the recovery name; still open, it is what the copy reads.
  static bool KeepAside(Handle& fd, std::filesystem::path& temp, const std::filesystem::path& stage,
                        const std::filesystem::path& file, const std::filesystem::path& kept,
                        Handle& from) {
    RemoveLeftovers(stage, file);  // a writer killed while it named its copy left it
    if (!NameTemp(fd.get(), temp, stage, file) || ::rename(temp.c_str(), kept.c_str()) != 0) {
      return false;
    }
    temp.clear();
    SyncFolder(stage);
    from = std::move(fd);
    return true;
  }

  static bool Reserve(const Handle& out, std::uint64_t old, std::uint64_t size) {
    const int error =
        eolvestra::Reserve(out.get(), static_cast<off_t>(old), static_cast<off_t>(size));
    errno = error;
    return error == 0;
  }

  static bool CopyOver(const Handle& from, const Handle& to, std::uint64_t size) {
    return eolvestra::CopyOver(from.get(), to.get(), static_cast<off_t>(size));
  }

  static bool EndAt(const Handle& out, std::uint64_t size) {
    return ::ftruncate(out.get(), static_cast<off_t>(size)) == 0;
  }
};

}  // namespace

std::unique_ptr<WriterPolicy> OpenWriter(const std::filesystem::path& target,
                                         std::chrono::milliseconds lockWait) {
  return std::make_unique<WriterOver<PosixCalls>>(target, lockWait);
}

}  // namespace eolvestra
