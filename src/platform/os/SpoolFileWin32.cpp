/*
 * Copies a read-once source into a temporary file while the object is constructed, then serves
 * reads at any offset from that copy. The size is the sum of the pieces written, and the file
 * lasts as long as the handle held in Copy. Failures name the temporary folder, not the file in
 * it.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/os/FileStaging.h"
#include "platform/os/SpoolFile.h"
#include "platform/os/WindowsFile.h"
#include "platform/os/WindowsText.h"

namespace eolvestra {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// The user's own temporary folder (its ACL lets only the user in).
std::filesystem::path TemporaryFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // On success the length leaves out the null, so MAX_PATH is the most that fits; a larger value
  // is the size the call would have needed.
  if (length == 0 || length > MAX_PATH) win32::FailCreate(L".", ::GetLastError());
  return std::filesystem::path(std::wstring(base, length));
}

}  // namespace

struct SpoolFile::Copy {
  win32::UniqueHandle handle;
};

SpoolFile::SpoolFile(SendFile& source) : source_(source), folder_(TemporaryFolder()) {
  // Not shared with any other opener, the user's alone, and deleted when its handle closes,
  // also when the process is killed.
  win32::OwnerOnly security;
  HANDLE handle = ::CreateFileW(
      TemporaryNameFor(folder_, "spool", StagingTag()).c_str(),
      GENERIC_READ | GENERIC_WRITE | DELETE, 0, security.Attributes(),
      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) win32::FailCreate(folder_, ::GetLastError());
  copy_ = std::make_unique<Copy>();
  copy_->handle = win32::UniqueHandle(handle);
  std::vector<char> buffer(kPiece);
  for (std::size_t got; (got = source.ReadOn(buffer.data(), buffer.size())) > 0;) {
    if (!win32::WriteAll(handle, {buffer.data(), got}))
      win32::FailCreate(folder_, ::GetLastError());
    size_ += got;
  }
}

SpoolFile::~SpoolFile() = default;

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  OVERLAPPED at{};
  // The offset given here makes the read independent of the file pointer. 5 GiB, for example,
  // splits into OffsetHigh 1 and Offset 0x40000000.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // ReadFile counts in a DWORD, so a request above 1 GiB is cut to that and comes back short.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (::ReadFile(copy_->handle.get(), into, wanted, &got, &at)) return got;
  const DWORD error = ::GetLastError();
  // A read that starts at or past the end fails with this code; callers get 0 octets instead of an
  // exception.
  if (error == ERROR_HANDLE_EOF) return 0;
  throw EFileError(FileErrorText(FileText::kCannotRead, win32::FullPath(folder_),
                                 win32::SystemErrorText(error)));
}

}  // namespace eolvestra
