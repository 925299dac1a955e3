#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace eolvestra {

class WriterPolicy;  // FileWriterPolicy.h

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
  std::unique_ptr<WriterPolicy> impl_;
};

// The whole content at once, through a FileWriter.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets,
                        std::chrono::milliseconds lockWait = FileWriter::kDefaultLockWait);

// The failure of a writer that waited `wait` for another writer's lock on `file` (its full
// path) in vain.
[[noreturn]] void FailLocked(std::string_view file, std::chrono::milliseconds wait);

}  // namespace eolvestra
