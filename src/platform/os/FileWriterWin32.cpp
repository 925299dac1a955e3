#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriter.h"
#include "platform/os/WindowsFile.h"
#include "platform/os/WindowsText.h"

// One policy for every file the library writes, as on POSIX systems where Windows has the
// same cases. The content goes to a temporary file first, so nothing of the target is
// touched before the whole content exists; how it then becomes the target's depends on
// what the target is.
namespace eolvestra {
namespace {

using win32::FailCreate;
using win32::UniqueHandle;
using win32::WriteAll;

enum class Way {
  // The temporary file, beside the target, is moved over it: whole-old or whole-new even
  // when the process dies on the way.
  Replace,
  // The target's own file is rewritten from the temporary one: a file with other hard
  // links, or one in a folder the caller may not change, keeps its identity, links and
  // attributes.
  InPlace,
  // A device or anything else that is not a disk file is written as the content comes;
  // a move over it would fail or put a plain file in its place.
  Direct,
};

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

// An exclusive lock on the whole file, tried until `wait` has passed. Windows locks are
// mandatory: other handles cannot read or write the file while the copy runs.
bool LockExclusive(HANDLE file, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause(1);
  for (;;) {
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &at)) {
      return true;
    }
    // A file system without locks is written unlocked rather than not at all.
    if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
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

UniqueHandle OpenExisting(const std::filesystem::path& file, DWORD access, DWORD creation) {
  return UniqueHandle(::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// What a file is now: its attributes and links; nothing when it is not there.
struct Now {
  bool exists = false;
  DWORD attributes = 0;
  DWORD links = 0;
};

// Not GetFileInformationByHandle: it also asks for the volume's serial number, which Wine
// fetches from another process at a millisecond or more a call.
bool Describe(HANDLE file, Now& now) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  now = {true, basic.FileAttributes, standard.NumberOfLinks};
  return true;
}

Now Look(const std::filesystem::path& file) {
  const UniqueHandle handle(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
  Now now;
  if (!handle.valid() || !Describe(handle.get(), now)) return {};
  return now;
}

}  // namespace

struct FileWriter::Impl {
  std::filesystem::path target;  // as the caller named it, for messages
  std::filesystem::path file;    // the file written: the target after its links
  std::chrono::milliseconds lockWait{};
  Way way = Way::Replace;
  bool exists = false;
  std::filesystem::path stage;  // the temporary file's folder
  bool beside = true;           // `stage` is the target's folder
  std::filesystem::path temp;
  UniqueHandle handle;  // the temporary file, or the target itself when Direct
  LONGLONG size = 0;    // octets written
  bool finished = false;

  void Discard() noexcept {
    handle = UniqueHandle();
    if (!temp.empty()) {
      ::DeleteFileW(temp.c_str());
      temp.clear();
    }
    finished = true;
  }

  [[noreturn]] void Fail(DWORD error) {
    Discard();
    FailCreate(target, error);
  }

  // The write failed with `error` after the target was touched: the whole new content stays
  // in `kept`, which the message names.
  [[noreturn]] void FailKept(DWORD error, const std::filesystem::path& kept) {
    Discard();
    throw EFileError(FileErrorText(FileText::kKeptAside, win32::FullPath(target),
                                   win32::SystemErrorText(error), win32::FullPath(kept)));
  }

  // What the target is; the way follows from it.
  void Inspect() {
    const UniqueHandle existing(
        ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing.valid()) {
      const DWORD error = ::GetLastError();
      // A link to a file not there yet: opening through it creates that file.
      if (IsLink(target)) {
        way = Way::InPlace;
        return;
      }
      if (error != ERROR_FILE_NOT_FOUND) FailCreate(target, error);
      return;
    }
    if (::GetFileType(existing.get()) != FILE_TYPE_DISK) {
      way = Way::Direct;
      return;
    }
    Now now;
    if (!Describe(existing.get(), now)) FailCreate(target, ::GetLastError());
    // The read-only attribute stops every writer, as a file without write bits does elsewhere.
    if (now.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      FailCreate(target, ERROR_ACCESS_DENIED);
    }
    exists = true;
    if (IsLink(target)) file = FinalPath(existing.get(), target);
    if (now.links > 1) way = Way::InPlace;
  }

  // A new file under a free name in `folder`, the user's alone until it becomes the target.
  bool CreateTemp(const std::filesystem::path& folder) {
    stage = folder;
    RemoveLeftovers(folder, file);
    win32::OwnerOnly security;
    for (int attempt = 0; attempt < 16; ++attempt) {
      temp = TemporaryNameFor(folder, file, StagingTag());
      handle = UniqueHandle(::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                          security.Attributes(), CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.valid()) return true;
      const DWORD error = ::GetLastError();
      temp.clear();
      if (error != ERROR_FILE_EXISTS) {
        ::SetLastError(error);
        return false;
      }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return false;
  }

  void OpenDirect() {
    handle = OpenExisting(file, GENERIC_WRITE, OPEN_EXISTING);
    if (!handle.valid()) Fail(::GetLastError());
  }

  void Replace();
  void CopyInPlace();
};

FileWriter::FileWriter(const std::filesystem::path& target, std::chrono::milliseconds lockWait)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.target = target;
  w.file = target;
  w.lockWait = lockWait;
  if (target.empty() || !target.has_filename()) FailCreate(target, ERROR_INVALID_NAME);
  if (IsDeviceName(target)) {
    w.way = Way::Direct;
    return;
  }
  w.Inspect();
  if (w.way == Way::Direct) return;
  if (w.CreateTemp(w.file.parent_path())) return;
  // A file the caller may write in a folder it may not change: staged in the user's own
  // folder, never in a shared one.
  if (::GetLastError() != ERROR_ACCESS_DENIED || !w.exists) FailCreate(target, ::GetLastError());
  std::error_code noFolder;
  const std::filesystem::path own = PrivateStagingFolder(noFolder);
  if (noFolder) FailCreate(target, static_cast<DWORD>(noFolder.value()));
  w.way = Way::InPlace;
  w.beside = false;
  if (!w.CreateTemp(own)) FailCreate(target, ::GetLastError());
}

FileWriter::~FileWriter() {
  Abort();
}

void FileWriter::Abort() noexcept {
  impl_->Discard();
}

void FileWriter::Write(std::string_view octets) {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, ERROR_INVALID_HANDLE);
  if (w.way == Way::Direct && !w.handle.valid()) w.OpenDirect();
  if (!WriteAll(w.handle.get(), octets)) w.Fail(::GetLastError());
  w.size += static_cast<LONGLONG>(octets.size());
}

void FileWriter::Commit() {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, ERROR_INVALID_HANDLE);
  switch (w.way) {
    case Way::Direct:
      if (!w.handle.valid()) w.OpenDirect();  // an empty content still opens it
      if (!w.handle.Close()) w.Fail(::GetLastError());
      break;
    case Way::Replace:
      w.Replace();
      break;
    case Way::InPlace:
      if (!::FlushFileBuffers(w.handle.get())) w.Fail(::GetLastError());
      w.CopyInPlace();
      break;
  }
  w.Discard();
}

// What the target is now decides: a file made read-only meanwhile is refused, one that got
// other links is written in place, any other keeps the attributes and rights it has now.
void FileWriter::Impl::Replace() {
  if (!::FlushFileBuffers(handle.get())) Fail(::GetLastError());
  const Now now = Look(file);
  if (now.exists && (now.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    Fail(ERROR_ACCESS_DENIED);
  }
  if (now.links > 1) {
    CopyInPlace();
    return;
  }
  if (!handle.Close()) Fail(::GetLastError());
  TakeAccessRights(temp, file, now.exists);
  if (const DWORD kept = now.attributes & kKeptAttributes; kept != 0) {
    ::SetFileAttributesW(temp.c_str(), kept);  // a hidden file stays hidden
  }
  // Write-through: the move is on disk when it returns, as a folder sync makes it.
  if (!::MoveFileExW(temp.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(::GetLastError());
  }
  temp.clear();
}

// The whole content is in the temporary file; only now is the target opened, locked against
// other writers and rewritten. Before its first octet changes, the temporary file is kept
// under the recovery name and the space is reserved; the recovery copy goes only once the
// target is whole.
void FileWriter::Impl::CopyInPlace() {
  const UniqueHandle out = OpenExisting(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (!out.valid()) Fail(::GetLastError());
  if (!LockExclusive(out.get(), lockWait)) {
    Discard();
    FailLocked(win32::FullPath(target), lockWait);
  }
  // Made read-only meanwhile: refused, also where privileges would let the open pass.
  Now now;
  if (!Describe(out.get(), now)) Fail(::GetLastError());
  if (now.attributes & FILE_ATTRIBUTE_READONLY) Fail(ERROR_ACCESS_DENIED);
  const LONGLONG old = SizeOf(out.get());
  const std::filesystem::path kept = RecoveryNameFor(stage, file, beside);
  if (old < 0 || !handle.Close() ||
      !::MoveFileExW(temp.c_str(), kept.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(::GetLastError());
  }
  temp.clear();
  UniqueHandle from(::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from.valid() || !Reserve(out.get(), old, size)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(kept.c_str());
    Fail(error);
  }
  std::vector<char> buffer(static_cast<std::size_t>(std::min<LONGLONG>(size, 1 << 20)) + 1);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(from.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        !WriteAll(out.get(), std::string_view(buffer.data(), got))) {
      FailKept(::GetLastError(), kept);
    }
    if (got == 0) break;
  }
  if (!::SetEndOfFile(out.get()) || !::FlushFileBuffers(out.get())) {
    FailKept(::GetLastError(), kept);
  }
  from.Close();
  ::DeleteFileW(kept.c_str());
}

}  // namespace eolvestra
