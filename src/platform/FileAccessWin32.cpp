#include <windows.h>

#include <random>
#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/LargeBuffer.h"
#include "platform/WindowsText.h"

namespace eolvestra {
namespace {

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (valid()) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now and reports whether the close succeeded.
  bool Close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

HANDLE HandleOf(std::intptr_t stored) {
  return reinterpret_cast<HANDLE>(stored);
}

std::string FullPath(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(file, ignored);
  return win32::Utf8((full.empty() ? file : full).native());
}

[[noreturn]] void Fail(FileText text, const std::string& shown, DWORD error) {
  throw EFileError(FileErrorText(text, shown, win32::SystemErrorText(error)));
}

[[noreturn]] void FailCreate(const std::filesystem::path& file, DWORD error) {
  Fail(FileText::kCannotCreate, FullPath(file), error);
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
// 0 at the end of the file. A broken pipe is the end of a pipe.
std::size_t ReadSome(HANDLE handle, char* into, std::size_t size, const std::string& shown,
                     const std::uint64_t* offset = nullptr) {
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
  Fail(FileText::kCannotRead, shown, error);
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

// A temporary file in the target's folder, so that the final move stays on one volume.
std::filesystem::path TempNameBeside(const std::filesystem::path& file) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path name = file;
  std::wstring leaf = L".";
  leaf += file.filename().wstring();
  leaf += L'.';
  leaf += std::to_wstring(random());
  leaf += L".tmp";
  name.replace_filename(leaf);
  return name;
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

std::string SendFile::ReadAll() {
  return ReadToEnd(HandleOf(fd_), FullPath(file_), {});
}

std::size_t SendFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  return ReadSome(HandleOf(fd_), into, size, FullPath(file_), &offset);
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

void SendFile::RaiseChanged(const std::string& how) const {
  throw EFileError(FileErrorText(FileText::kChangedWhileSent, FullPath(file_), how));
}

struct FileWriter::Impl {
  std::filesystem::path target;
  std::filesystem::path temp;
  UniqueHandle handle;
};

FileWriter::FileWriter(const std::filesystem::path& target) : impl_(std::make_unique<Impl>()) {
  impl_->target = target;
  if (target.empty() || !target.has_filename()) FailCreate(target, ERROR_INVALID_NAME);
  for (int attempt = 0; attempt < 16 && !impl_->handle.valid(); ++attempt) {
    impl_->temp = TempNameBeside(target);
    impl_->handle = UniqueHandle(::CreateFileW(impl_->temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = ::GetLastError();
    if (!impl_->handle.valid() && error != ERROR_FILE_EXISTS) {
      impl_->temp.clear();
      FailCreate(target, error);
    }
  }
  if (!impl_->handle.valid()) {
    impl_->temp.clear();
    FailCreate(target, ERROR_FILE_EXISTS);
  }
}

FileWriter::~FileWriter() {
  Abort();
}

void FileWriter::Abort() noexcept {
  if (!impl_->temp.empty()) {
    impl_->handle = UniqueHandle();
    ::DeleteFileW(impl_->temp.c_str());
    impl_->temp.clear();
  }
}

void FileWriter::Fail(int error) {
  const std::filesystem::path target = impl_->target;
  Abort();
  FailCreate(target, static_cast<DWORD>(error));
}

void FileWriter::Write(std::string_view octets) {
  if (impl_->temp.empty()) FailCreate(impl_->target, ERROR_INVALID_HANDLE);
  while (!octets.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(octets.size(), 1u << 30));
    if (!::WriteFile(impl_->handle.get(), octets.data(), piece, &written, nullptr)) {
      Fail(static_cast<int>(::GetLastError()));
    }
    octets.remove_prefix(written);
  }
}

// The move replaces the target in one step; a read-only target is refused as Windows
// refuses it everywhere else.
void FileWriter::Commit() {
  if (impl_->temp.empty()) FailCreate(impl_->target, ERROR_INVALID_HANDLE);
  if (!::FlushFileBuffers(impl_->handle.get()) || !impl_->handle.Close()) {
    Fail(static_cast<int>(::GetLastError()));
  }
  if (!::MoveFileExW(impl_->temp.c_str(), impl_->target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(static_cast<int>(::GetLastError()));
  }
  impl_->temp.clear();
}

}  // namespace eolvestra
