#include <windows.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/LargeBuffer.h"
#include "platform/os/WindowsFile.h"
#include "platform/os/WindowsText.h"

namespace eolvestra {
namespace win32 {

std::string FullPath(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(file, ignored);
  return Utf8((full.empty() ? file : full).native());
}

void FailCreate(const std::filesystem::path& file, DWORD error) {
  throw EFileError(FileErrorText(FileText::kCannotCreate, FullPath(file), SystemErrorText(error)));
}

bool WriteAll(HANDLE handle, std::string_view octets) {
  while (!octets.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1u << 30));
    if (!::WriteFile(handle, octets.data(), piece, &written, nullptr)) return false;
    octets.remove_prefix(written);
  }
  return true;
}

}  // namespace win32

using win32::FullPath;
using win32::UniqueHandle;

namespace {

HANDLE HandleOf(std::intptr_t stored) {
  return reinterpret_cast<HANDLE>(stored);
}

[[noreturn]] void Fail(FileText text, const std::string& shown, DWORD error) {
  throw EFileError(FileErrorText(text, shown, win32::SystemErrorText(error)));
}

// Other programs may read, write or delete the file meanwhile, as with a file opened by
// name on Linux; a change during a send is caught by SendFile's own checks.
HANDLE OpenForReading(const std::filesystem::path& file) {
  return ::CreateFileW(file.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The size of a disk file, 0 for anything else (a pipe, a device).
std::uint64_t DiskFileSize(HANDLE handle) {
  LARGE_INTEGER size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Reads up to `size` octets at the file's position, or at `offset` when one is given;
// 0 at the end of the file, a broken pipe being the end of a pipe. Nothing when the read
// failed, with GetLastError saying why.
std::optional<std::size_t> TryReadSome(HANDLE handle, char* into, std::size_t size,
                                       const std::uint64_t* offset) {
  OVERLAPPED at{};
  if (offset) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (::ReadFile(handle, into, wanted, &got, offset ? &at : nullptr)) return got;
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  return std::nullopt;
}

std::size_t ReadSome(HANDLE handle, char* into, std::size_t size, const std::string& shown) {
  if (const std::optional<std::size_t> got = TryReadSome(handle, into, size, nullptr)) return *got;
  Fail(FileText::kCannotRead, shown, ::GetLastError());
}

std::string ReadToEnd(HANDLE handle, const std::string& shown, std::string content) {
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = ReadSome(handle, buffer, sizeof buffer, shown);
    if (got == 0) return content;
    content.append(buffer, got);
  }
}

struct Stamps {
  std::int64_t modified;
  std::int64_t changed;
};

bool ReadStamps(HANDLE handle, Stamps& stamps) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return false;
  stamps = {info.LastWriteTime.QuadPart, info.ChangeTime.QuadPart};
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& file, std::string_view shownName) {
  const std::string shown = shownName.empty() ? FullPath(file) : std::string(shownName);
  UniqueHandle handle(OpenForReading(file));
  if (!handle.valid()) Fail(FileText::kCannotOpen, shown, ::GetLastError());
  std::string content;
  // Straight into a buffer of the file's size, as on Linux.
  if (const std::uint64_t size = DiskFileSize(handle.get()); size > 0) {
    ReserveLarge(content, size);
    content.resize(size);
    std::size_t used = 0;
    while (used < size) {
      const std::size_t got = ReadSome(handle.get(), content.data() + used, size - used, shown);
      if (got == 0) break;
      used += got;
    }
    content.resize(used);
    if (used < size) return content;
  }
  return ReadToEnd(handle.get(), shown, std::move(content));
}

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
bool IsReadableFile(const std::filesystem::path& file) {
  return UniqueHandle(OpenForReading(file)).valid();
}

SendFile::SendFile(const std::filesystem::path& file) : file_(file) {
  HANDLE handle = OpenForReading(file);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();  // before FullPath can change it
    Fail(FileText::kCannotOpen, FullPath(file), error);
  }
  fd_ = reinterpret_cast<std::intptr_t>(handle);
  Stamps stamps{};
  if (const std::uint64_t size = DiskFileSize(handle); size > 0 && ReadStamps(handle, stamps)) {
    size_ = size;
    modified_[0] = stamps.modified;
    changed_[0] = stamps.changed;
  }
}

SendFile::~SendFile() {
  ::CloseHandle(HandleOf(fd_));
}

namespace {

// The full path is worked out for a failure's message only, not for every read.
std::size_t ReadSendFile(HANDLE handle, const std::filesystem::path& file, char* into,
                         std::size_t size, const std::uint64_t* offset) {
  if (const std::optional<std::size_t> got = TryReadSome(handle, into, size, offset)) return *got;
  const DWORD error = ::GetLastError();  // before FullPath can change it
  Fail(FileText::kCannotRead, FullPath(file), error);
}

}  // namespace

std::size_t SendFile::ReadOn(char* into, std::size_t size) {
  return ReadSendFile(HandleOf(fd_), file_, into, size, nullptr);
}

std::size_t SendFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  return ReadSendFile(HandleOf(fd_), file_, into, size, &offset);
}

// A write in place keeps the size but moves the write and change times (100 ns units).
void SendFile::CheckUnchanged() const {
  Stamps now{};
  if (!ReadStamps(HandleOf(fd_), now)) {
    const DWORD error = ::GetLastError();  // before FullPath can change it
    Fail(FileText::kCannotRead, FullPath(file_), error);
  }
  if (DiskFileSize(HandleOf(fd_)) != size_ || now.modified != modified_[0] ||
      now.changed != changed_[0]) {
    RaiseChanged("it was modified meanwhile");
  }
}

AppendFile::AppendFile(const std::filesystem::path& file) {
  win32::OwnerOnly security;
  const HANDLE handle =
      ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    security.Attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  fd_ = handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

AppendFile::~AppendFile() {
  if (fd_ != -1) ::CloseHandle(HandleOf(fd_));
}

bool AppendFile::Append(std::string_view octets) {
  return fd_ != -1 && win32::WriteAll(HandleOf(fd_), octets);
}

void SendFile::RaiseChanged(const std::string& how) const {
  throw EFileError(FileErrorText(FileText::kChangedWhileSent, FullPath(file_), how));
}

}  // namespace eolvestra
