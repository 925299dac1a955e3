#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/FixedText.h"
#include "platform/base/HttpBodySource.h"

// The library's access to the host's files: whole-file reads, a file read as it is sent and
// files appended to; every file it writes is written by FileWriter (FileWriter.h). Failures
// raise EFileError with the texts of FileErrorText.
namespace eolvestra {

// The texts file failures carry, as the host knows them.
enum class FileText {
  kCannotOpen,        // "Cannot open file "<file>". <the system's reason>"
  kCannotCreate,      // "Cannot create file "<file>". <the system's reason>"
  kCannotRead,        // "Cannot read file "<file>". <the system's reason>"
  kChangedWhileSent,  // "File "<file>" changed while it was being sent: <how>"
  kLocked,            // "Cannot create file "<file>". Another writer kept it locked for ..."
  kKeptAside,         // "Cannot create file "<file>". <reason>; ... kept in "<copy>""
};

inline std::string FileErrorText(FileText text, std::string_view file, std::string_view reason,
                                 std::string_view extra = {}) {
  static constexpr std::string_view kTexts[] = {
      "Cannot open file \"%s\". %s",
      "Cannot create file \"%s\". %s",
      "Cannot read file \"%s\". %s",
      "File \"%s\" changed while it was being sent: %s",
      "Cannot create file \"%s\". Another writer kept it locked for longer than %s s",
      "Cannot create file \"%s\". %s; its whole new content is kept in \"%s\"",
  };
  static_assert(std::size(kTexts) == static_cast<std::size_t>(FileText::kKeptAside) + 1);
  return FillText(kTexts[static_cast<std::size_t>(text)], {file, reason, extra});
}

// The path named by UTF-8 text, on every platform.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The path as UTF-8 text, on every platform.
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// The file's octets. The message names the file by its full path, or by `shownName` when
// one is given (pack contents are named as their envelope names them).
std::string ReadWholeFile(const std::filesystem::path& file, std::string_view shownName = {});

// True when `file` opens for reading and is not a folder; nothing is read, and a pipe
// without a writer does not make it wait.
bool IsReadableFile(const std::filesystem::path& file);

// A file opened for sending, kept open until destroyed. A regular file of known size is
// read as it goes out (Streamed); its size is taken once, when it is opened, and a file that
// then yields fewer or more octets, or whose modification or change time moved by the time
// its last octet is read, fails with EFileError naming it: old and new octets never go out
// mixed. Any other file (a pipe, or one that announces no size) is read from its start with
// ReadOn.
class SendFile final : public HttpBodySource {
 public:
  explicit SendFile(const std::filesystem::path& file);  // "Cannot open file ..." on failure
  ~SendFile() override;
  SendFile(const SendFile&) = delete;
  SendFile& operator=(const SendFile&) = delete;

  bool Streamed() const { return size_ > 0; }
  // The next octets from where the last read ended, up to `size`; 0 at the end.
  std::size_t ReadOn(char* into, std::size_t size);

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override;
  [[noreturn]] void RaiseSizeChanged(std::uint64_t got) const override;
  void CheckUnchanged() const override;

 private:
  [[noreturn]] void RaiseChanged(const std::string& how) const;

  std::filesystem::path file_;
  std::intptr_t fd_ = -1;  // the file descriptor, or the Windows file handle
  std::uint64_t size_ = 0;
  // Modification and change time when opened, in the system's own units.
  std::int64_t modified_[2] = {};
  std::int64_t changed_[2] = {};
};

// A file that records are appended to (the trace, the messages file): made owner-only (0600,
// or an owner-only access list on Windows) when it is not there, kept as it is when it is.
// False when it cannot be opened.
class AppendFile {
 public:
  explicit AppendFile(const std::filesystem::path& file);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  explicit operator bool() const { return fd_ != -1; }
  // Each piece at the end of the file, whole; false when it could not be written.
  bool Append(std::string_view octets);

 private:
  std::intptr_t fd_ = -1;  // the file descriptor, or the Windows file handle
};

}  // namespace eolvestra
