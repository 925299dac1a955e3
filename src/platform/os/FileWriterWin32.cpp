#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriterPolicy.h"
#include "platform/os/WindowsFile.h"
#include "platform/os/WindowsText.h"

// The Windows calls of the file writer's policy (FileWriterPolicy.h), where Windows has the
// POSIX cases.
namespace eolvestra {
namespace {

using win32::FailCreate;
using win32::UniqueHandle;

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// `\\.\...` or a reserved DOS device name (NUL, CON, COM1, ...), with or without a suffix.
bool IsDeviceName(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.size() > 4 && (text[0] == L'\\' || text[0] == L'/') &&
      (text[1] == L'\\' || text[1] == L'/') && text[2] == L'.' &&
      (text[3] == L'\\' || text[3] == L'/')) {
    return true;
  }
  std::string stem = win32::Utf8(path.filename().native());
  stem = stem.substr(0, stem.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (ascii::EqualsIgnoringCase(stem, name)) return true;
  }
  return stem.size() == 4 &&
         (ascii::StartsWithIgnoringCase(stem, "COM") ||
          ascii::StartsWithIgnoringCase(stem, "LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file an open handle ends at, after every link.
std::filesystem::path FinalPath(HANDLE handle, const std::filesystem::path& target) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (size == 0) FailCreate(target, ::GetLastError());
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size);
  }
}

// Windows locks are mandatory: other handles cannot read or write the file while the copy
// runs.
LockTry TryLock(HANDLE file) {
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &at)) {
    return LockTry::Taken;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockTry::Busy
                                                                    : LockTry::Unsupported;
}

LONGLONG SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Space for `size` octets, so that a full disk fails before an old octet is overwritten.
// Only a growing file needs it; a smaller allocation size would cut the file.
bool Reserve(HANDLE file, LONGLONG old, LONGLONG size) {
  if (size <= old) return true;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  if (::SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED) {
    return true;  // a file system that can reserve nothing is written as it is
  }
  if (SizeOf(file) != old) {  // it grew before it failed: back to the old length
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = old;
    ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
  }
  ::SetLastError(error);
  return false;
}

// The access rights the target has now onto the replacing file, or, for a new target, the
// ones its folder gives new files: a move keeps the moved file's own. Best effort: a file
// system without access rights has none to give.
void TakeAccessRights(const std::filesystem::path& temp, const std::filesystem::path& file,
                      bool exists) {
  if (!exists) {
    ACL none{};
    if (::InitializeAcl(&none, sizeof none, ACL_REVISION)) {
      ::SetNamedSecurityInfoW(const_cast<wchar_t*>(temp.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &none, nullptr);
    }
    return;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION inherit = (control & SE_DACL_PROTECTED)
                                           ? PROTECTED_DACL_SECURITY_INFORMATION
                                           : UNPROTECTED_DACL_SECURITY_INFORMATION;
  ::SetNamedSecurityInfoW(const_cast<wchar_t*>(temp.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | inherit, nullptr, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
}

// A file's attributes and links. Not GetFileInformationByHandle: it also asks for the
// volume's serial number, which Wine fetches from another process at a millisecond or more
// a call.
bool Describe(HANDLE file, DWORD& attributes, DWORD& links) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  attributes = basic.FileAttributes;
  links = standard.NumberOfLinks;
  return true;
}

UniqueHandle OpenExisting(const std::filesystem::path& file, DWORD access, DWORD creation) {
  return UniqueHandle(::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

struct Win32Calls {
  using Handle = UniqueHandle;
  using Error = DWORD;
  struct Now : FileFacts {
    DWORD attributes = 0;
  };

  static constexpr Error kNotAFile = ERROR_INVALID_NAME;
  static constexpr Error kFinished = ERROR_INVALID_HANDLE;
  static constexpr Error kDenied = ERROR_ACCESS_DENIED;
  static constexpr Error kTaken = ERROR_FILE_EXISTS;

  static Error LastError() { return ::GetLastError(); }
  static bool IsDenied(Error error) { return error == ERROR_ACCESS_DENIED; }
  static bool IsTaken(Error error) { return error == ERROR_FILE_EXISTS; }
  [[noreturn]] static void FailCreate(const std::filesystem::path& file, Error error) {
    win32::FailCreate(file, error);
  }
  static std::string FullPath(const std::filesystem::path& file) { return win32::FullPath(file); }
  static std::string ErrorText(Error error) { return win32::SystemErrorText(error); }
  static bool IsOpen(const Handle& handle) { return handle.valid(); }
  static bool WriteAll(const Handle& handle, std::string_view octets) {
    return win32::WriteAll(handle.get(), octets);
  }
  static bool Close(Handle& handle) { return handle.Close(); }
  static bool Sync(const Handle& handle) { return ::FlushFileBuffers(handle.get()) != 0; }
  static void Remove(const std::filesystem::path& file) { ::DeleteFileW(file.c_str()); }

  static WriteTarget Inspect(const std::filesystem::path& target) {
    if (IsDeviceName(target)) return {target, WriteWay::Direct, false};
    const UniqueHandle existing(
        ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing.valid()) {
      const DWORD error = ::GetLastError();
      // A link to a file not there yet: opening through it creates that file.
      if (IsLink(target)) return {target, WriteWay::InPlace, false};
      if (error != ERROR_FILE_NOT_FOUND) FailCreate(target, error);
      return {target, WriteWay::Replace, false};
    }
    if (::GetFileType(existing.get()) != FILE_TYPE_DISK) return {target, WriteWay::Direct, false};
    DWORD attributes = 0;
    DWORD links = 0;
    if (!Describe(existing.get(), attributes, links)) FailCreate(target, ::GetLastError());
    // The read-only attribute stops every writer, as a file without write bits does elsewhere.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      FailCreate(target, ERROR_ACCESS_DENIED);
    }
    const std::filesystem::path file = IsLink(target) ? FinalPath(existing.get(), target) : target;
    return {file, links > 1 ? WriteWay::InPlace : WriteWay::Replace, true};
  }

  Tried CreateUnnamed(const std::filesystem::path&, bool, Handle&) { return Tried::NotHere; }

  // Under a free name, the user's alone until it becomes the target.
  bool CreateNamed(const std::filesystem::path& temp, Handle& handle) {
    handle = UniqueHandle(::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        security_.Attributes(), CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.valid();
  }

  static bool OpenDirect(const std::filesystem::path& file, Handle& handle) {
    handle = OpenExisting(file, GENERIC_WRITE, OPEN_EXISTING);
    return handle.valid();
  }

  Tried LinkInNew(const Handle&, const std::filesystem::path&, const std::filesystem::path&,
                  const std::filesystem::path&) const {
    return Tried::NotHere;
  }

  static Now Look(const std::filesystem::path& file) {
    const UniqueHandle handle(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD attributes = 0;
    DWORD links = 0;
    if (!handle.valid() || !Describe(handle.get(), attributes, links)) return {};
    return {{true, !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)), links, 0},
            attributes};
  }

  static Now Look(const Handle& out) {
    DWORD attributes = 0;
    DWORD links = 0;
    if (!Describe(out.get(), attributes, links)) return {};
    const LONGLONG size = SizeOf(out.get());
    if (size < 0) return {};
    return {{true, !(attributes & FILE_ATTRIBUTE_READONLY), links, static_cast<std::uint64_t>(size)},
            attributes};
  }

  // The rights and attributes go onto the closed file, at the move.
  bool TakeOver(const Handle&, const Now&) const { return true; }

  bool MoveOver(Handle& handle, std::filesystem::path& temp, const std::filesystem::path& file,
                const std::filesystem::path&, const Now& now) const {
    if (!handle.Close()) return false;
    TakeAccessRights(temp, file, now.exists);
    if (const DWORD kept = now.attributes & kKeptAttributes; kept != 0) {
      ::SetFileAttributesW(temp.c_str(), kept);  // a hidden file stays hidden
    }
    // Write-through: the move is on disk when it returns, as a folder sync makes it.
    return ::MoveFileExW(temp.c_str(), file.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  static bool OpenTarget(const std::filesystem::path& file, Handle& out) {
    out = OpenExisting(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    return out.valid();
  }

  static LockTry TryLock(const Handle& handle) { return eolvestra::TryLock(handle.get()); }

  // The temporary file moved to the recovery name and opened again there to be read.
  static bool KeepAside(Handle& handle, std::filesystem::path& temp, const std::filesystem::path&,
                        const std::filesystem::path&, const std::filesystem::path& kept,
                        Handle& from) {
    if (!handle.Close() ||
        !::MoveFileExW(temp.c_str(), kept.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    temp.clear();
    from = UniqueHandle(::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (from.valid()) return true;
    const DWORD error = ::GetLastError();
    ::DeleteFileW(kept.c_str());
    ::SetLastError(error);
    return false;
  }

  static bool Reserve(const Handle& out, std::uint64_t old, std::uint64_t size) {
    return eolvestra::Reserve(out.get(), static_cast<LONGLONG>(old), static_cast<LONGLONG>(size));
  }

  static bool CopyOver(const Handle& from, const Handle& out, std::uint64_t size) {
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)) + 1);
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(from.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr) ||
          !win32::WriteAll(out.get(), std::string_view(buffer.data(), got))) {
        return false;
      }
      if (got == 0) return true;
    }
  }

  // The copy has just written the whole content from the start: the end is where it stopped.
  static bool EndAt(const Handle& out, std::uint64_t) { return ::SetEndOfFile(out.get()) != 0; }

 private:
  win32::OwnerOnly security_;
};

}  // namespace

std::unique_ptr<WriterPolicy> OpenWriter(const std::filesystem::path& target,
                                         std::chrono::milliseconds lockWait) {
  return std::make_unique<WriterOver<Win32Calls>>(target, lockWait);
}

}  // namespace eolvestra
