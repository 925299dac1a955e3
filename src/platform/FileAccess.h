#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FixedText.h"
#include "platform/SoapHttp.h"

// The library's access to the host's files: whole-file reads, a file read as it is sent, and
// the one way every file the library writes is written. Failures raise EFileError with the
// texts of FileErrorText.
namespace eolvestra {

// The texts file failures carry, as the host knows them.
enum class FileText {
  kCannotOpen,        // "Cannot open file "<file>". <the system's reason>"
  kCannotCreate,      // "Cannot create file "<file>". <the system's reason>"
  kCannotRead,        // "Cannot read file "<file>". <the system's reason>"
  kChangedWhileSent,  // "File "<file>" changed while it was being sent: <how>"
};

inline std::string FileErrorText(FileText text, std::string_view file, std::string_view reason) {
  static constexpr std::string_view kTexts[] = {
      "Cannot open file \"%s\". %s",
      "Cannot create file \"%s\". %s",
      "Cannot read file \"%s\". %s",
      "File \"%s\" changed while it was being sent: %s",
  };
  return FillText(kTexts[static_cast<std::size_t>(text)], {file, reason});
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

// Writes one file, fed in pieces: construct (the target is checked and prepared), Write any
// number of times, then Commit. Until Commit an existing target is untouched; a writer
// destroyed or aborted without Commit leaves it as it was. A symbolic link is written
// through (it stays a link); a pipe or device is written directly; a file with several hard
// links, an owner the caller cannot give a new file, or a folder the caller cannot change is
// rewritten in place once the whole content is at hand; any other file is replaced by
// rename. Mode and owner stay (on Windows the attributes). A file without any write
// permission bit, or with the read-only attribute, is refused. Every failure is
// "Cannot create file "<target>". <reason>".
class FileWriter {
 public:
  explicit FileWriter(const std::filesystem::path& target);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(std::string_view octets);
  // Makes what was written the target's content.
  void Commit();
  // Drops what was written; also what the destructor does without a Commit.
  void Abort() noexcept;

 private:
  [[noreturn]] void Fail(int error);  // aborts, then raises the create message for the
                                      // system's error number
  void OpenDirect();
  void CopyIntoTarget();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole content at once, through a FileWriter.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets);

// A fresh random name in `folder` for a temporary file standing in for `target`: hidden,
// named after it, so that one left behind by a crash says whose it was.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& folder,
                                       const std::filesystem::path& target);

}  // namespace eolvestra
