#include <windows.h>

#include <string>

#include "platform/AsciiText.h"
#include "platform/FileAccess.h"
#include "platform/WindowsFile.h"
#include "platform/WindowsText.h"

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

// A new file under a free name in `folder`, readable for a later copy into the target.
UniqueHandle CreateTemp(const std::filesystem::path& folder, const std::filesystem::path& target,
                        std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TemporaryNameFor(folder, target);
    UniqueHandle handle(::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid() || ::GetLastError() != ERROR_FILE_EXISTS) {
      if (!handle.valid()) temp.clear();
      return handle;
    }
  }
  temp.clear();
  ::SetLastError(ERROR_FILE_EXISTS);
  return UniqueHandle();
}

UniqueHandle OpenExisting(const std::filesystem::path& file, DWORD access, DWORD creation) {
  return UniqueHandle(::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

struct FileWriter::Impl {
  std::filesystem::path target;  // as the caller named it, for messages
  std::filesystem::path file;    // the file written: the target after its links
  Way way = Way::Replace;
  bool exists = false;
  DWORD attributes = 0;  // of the existing file
  std::filesystem::path temp;
  UniqueHandle handle;  // the temporary file, or the target itself when Direct
  bool finished = false;

  void Discard() noexcept {
    handle = UniqueHandle();
    if (!temp.empty()) {
      ::DeleteFileW(temp.c_str());
      temp.clear();
    }
    finished = true;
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
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(existing.get(), &info)) FailCreate(target, ::GetLastError());
    // The read-only attribute stops every writer, as a file without write bits does elsewhere.
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      FailCreate(target, ERROR_ACCESS_DENIED);
    }
    exists = true;
    attributes = info.dwFileAttributes;
    if (IsLink(target)) file = FinalPath(existing.get(), target);
    if (info.nNumberOfLinks > 1) way = Way::InPlace;
  }
};

FileWriter::FileWriter(const std::filesystem::path& target) : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.target = target;
  w.file = target;
  if (target.empty() || !target.has_filename()) FailCreate(target, ERROR_INVALID_NAME);
  if (IsDeviceName(target)) {
    w.way = Way::Direct;
    return;
  }
  w.Inspect();
  if (w.way == Way::Direct) return;
  w.handle = CreateTemp(w.file.parent_path(), w.file, w.temp);
  // A file the caller may write in a folder it may not change: staged elsewhere.
  if (!w.handle.valid() && ::GetLastError() == ERROR_ACCESS_DENIED && w.exists) {
    std::error_code noTempFolder;
    const std::filesystem::path stage = std::filesystem::temp_directory_path(noTempFolder);
    if (!noTempFolder) {
      w.handle = CreateTemp(stage, w.file, w.temp);
      w.way = Way::InPlace;
    }
  }
  if (!w.handle.valid()) FailCreate(target, ::GetLastError());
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
  FailCreate(target, static_cast<DWORD>(error));
}

void FileWriter::OpenDirect() {
  impl_->handle = OpenExisting(impl_->file, GENERIC_WRITE, OPEN_EXISTING);
  if (!impl_->handle.valid()) Fail(static_cast<int>(::GetLastError()));
}

void FileWriter::Write(std::string_view octets) {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, ERROR_INVALID_HANDLE);
  if (w.way == Way::Direct && !w.handle.valid()) OpenDirect();
  if (!WriteAll(w.handle.get(), octets)) Fail(static_cast<int>(::GetLastError()));
}

void FileWriter::Commit() {
  Impl& w = *impl_;
  if (w.finished) FailCreate(w.target, ERROR_INVALID_HANDLE);
  switch (w.way) {
    case Way::Direct:
      if (!w.handle.valid()) OpenDirect();  // an empty content still opens it
      if (!w.handle.Close()) Fail(static_cast<int>(::GetLastError()));
      break;
    case Way::Replace:
      if (!::FlushFileBuffers(w.handle.get()) || !w.handle.Close()) {
        Fail(static_cast<int>(::GetLastError()));
      }
      if (const DWORD kept = w.attributes & kKeptAttributes; kept != 0) {
        ::SetFileAttributesW(w.temp.c_str(), kept);  // a hidden file stays hidden
      }
      // Write-through: the move is on disk when it returns, as a folder sync makes it.
      if (!::MoveFileExW(w.temp.c_str(), w.file.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(static_cast<int>(::GetLastError()));
      }
      w.temp.clear();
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
  const UniqueHandle out = OpenExisting(w.file, GENERIC_WRITE, OPEN_ALWAYS);
  LARGE_INTEGER start{};
  if (!out.valid() || !::SetFilePointerEx(w.handle.get(), start, nullptr, FILE_BEGIN)) {
    Fail(static_cast<int>(::GetLastError()));
  }
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(w.handle.get(), buffer, sizeof buffer, &got, nullptr) ||
        !WriteAll(out.get(), std::string_view(buffer, got))) {
      Fail(static_cast<int>(::GetLastError()));
    }
    if (got == 0) break;
  }
  if (!::SetEndOfFile(out.get()) || !::FlushFileBuffers(out.get())) {
    Fail(static_cast<int>(::GetLastError()));
  }
}

}  // namespace eolvestra
