#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/FixedText.h"
#include "platform/soap/SoapHttp.h"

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
// destroyed or aborted without Commit leaves it as it was. The content is staged in a
// private (owner-only) temporary file beside the target, unnamed where the file system
// allows, so that a killed writer leaves nothing behind; elsewhere the next writer of the
// target removes what ended writers left.
//
// A symbolic link is written through (it stays a link); a pipe or device is written
// directly; a file with several hard links, an owner the caller cannot give a new file, or
// a folder the caller cannot change is rewritten in place once the whole content is at
// hand, under an exclusive lock (waiting at most `lockWait` for another writer), into space
// reserved first, with the whole new content kept under RecoveryNameFor until the target
// is whole; any other file is replaced by rename. What the target is, is looked at again at
// Commit: its mode and owner then are what the new content gets (on Windows the attributes
// and access rights), and a file that has no write permission bit, or the read-only
// attribute, by then is refused. Every failure is "Cannot create file "<target>". ...".
class FileWriter {
 public:
  static constexpr std::chrono::milliseconds kDefaultLockWait{60000};

  explicit FileWriter(const std::filesystem::path& target,
                      std::chrono::milliseconds lockWait = kDefaultLockWait);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(std::string_view octets);
  // Makes what was written the target's content.
  void Commit();
  // Drops what was written; also what the destructor does without a Commit.
  void Abort() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole content at once, through a FileWriter.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets,
                        std::chrono::milliseconds lockWait = FileWriter::kDefaultLockWait);

// A fresh name in `folder` for a temporary file standing in for `target`: hidden, named
// after it, and carrying `writer` (the writing process's tag, StagingTag) so that one left
// behind says whose it was and whether that writer has ended.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& folder,
                                       const std::filesystem::path& target,
                                       std::string_view writer);
// Removes from `folder` the temporary files of `target` whose writers have ended.
void RemoveLeftovers(const std::filesystem::path& folder, const std::filesystem::path& target);

// Where an in-place write keeps the whole new content of `target` until the target is whole:
// "<name>.eolvestra-new" beside it, or, staged in the user's private folder (`beside`
// false), a name there that also tells the target's folder apart.
std::filesystem::path RecoveryNameFor(const std::filesystem::path& folder,
                                      const std::filesystem::path& target, bool beside);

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

// The failure of a writer that waited `wait` for another writer's lock on `file` (its full
// path) in vain.
[[noreturn]] void FailLocked(std::string_view file, std::chrono::milliseconds wait);

// What the platform's staging provides (FileStagingPosix.cpp, FileStagingWin32.cpp).
// This process's tag: enough for a later process to tell whether it is still running.
const std::string& StagingTag();
// True only when the process that wrote `tag` has certainly ended.
bool StagingTagEnded(std::string_view tag);
// The user's own folder for staging what cannot be staged beside its target, created
// owner-only on first use; empty with `error` set when there is none.
std::filesystem::path PrivateStagingFolder(std::error_code& error);

}  // namespace eolvestra
