#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/base/Errors.h"
#include "platform/os/FileStaging.h"
#include "platform/os/FileWriter.h"

// One policy for every file the library writes, on every system. The content always goes to
// a private temporary file first, so nothing of the target is touched before the whole
// content exists; how it then becomes the target's depends on what the target is at that
// moment. Only the system's calls differ: FileWriterPosix.cpp and FileWriterWin32.cpp.
namespace eolvestra {

enum class WriteWay {
  // The temporary file, beside the target, is renamed over it: whole-old or whole-new even
  // when the process dies on the way.
  Replace,
  // The target's own file is rewritten from the temporary one: a file with other hard
  // links, one whose owner the caller cannot give a new file, or one in a folder the caller
  // may not change keeps its identity, links and mode, owner or attributes.
  InPlace,
  // A pipe, a device or anything else that is not a disk file is written as the content
  // comes; renaming over it would fail or put a plain file in its place.
  Direct,
};

// What the system could do: `Done`, `NotHere` where it has no such call, or `Failed` with
// its error left as the last one.
enum class Tried { Done, NotHere, Failed };
enum class LockTry { Taken, Busy, Unsupported };

// What the policy reads of a file; each system's `Now` adds what it gives on to the new one.
struct FileFacts {
  bool exists = false;
  bool writable = false;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
};

// What the target is when the writer starts, and so the way it is written.
struct WriteTarget {
  std::filesystem::path file;  // the target after its links
  WriteWay way = WriteWay::Replace;
  bool exists = false;
};

class WriterPolicy {
 public:
  virtual ~WriterPolicy() = default;
  virtual void Write(std::string_view octets) = 0;
  virtual void Commit() = 0;
  virtual void Abort() noexcept = 0;
};

// The system's writer; defined in the system's file.
std::unique_ptr<WriterPolicy> OpenWriter(const std::filesystem::path& target,
                                         std::chrono::milliseconds lockWait);

// `System` gives the handle and error types, the file's state as `Now` (FileFacts and more)
// and the calls below; its own state (a POSIX writer's modes) lives in it.
template <class System>
class WriterOver final : public WriterPolicy {
  using Handle = typename System::Handle;
  using Error = typename System::Error;
  using Now = typename System::Now;

 public:
  WriterOver(const std::filesystem::path& target, std::chrono::milliseconds lockWait)
      : target_(target), file_(target), lockWait_(lockWait) {
    if (target.empty() || !target.has_filename()) System::FailCreate(target, System::kNotAFile);
    const WriteTarget found = System::Inspect(target);
    file_ = found.file;
    way_ = found.way;
    exists_ = found.exists;
    if (way_ == WriteWay::Direct) return;
    const std::filesystem::path folder = file_.parent_path();
    const std::optional<Error> error =
        CreateTemp(folder.empty() ? std::filesystem::path(".") : folder);
    if (!error) return;
    // A file the caller may write in a folder it may not change: staged in the user's own
    // folder, never in a shared one.
    if (!exists_ || !System::IsDenied(*error)) System::FailCreate(target, *error);
    std::error_code noFolder;
    const std::filesystem::path own = PrivateStagingFolder(noFolder);
    if (noFolder) System::FailCreate(target, static_cast<Error>(noFolder.value()));
    way_ = WriteWay::InPlace;
    beside_ = false;
    if (const std::optional<Error> again = CreateTemp(own)) System::FailCreate(target, *again);
  }
  ~WriterOver() override { Discard(); }
  WriterOver(const WriterOver&) = delete;
  WriterOver& operator=(const WriterOver&) = delete;

  void Write(std::string_view octets) override {
    if (finished_) System::FailCreate(target_, System::kFinished);
    if (way_ == WriteWay::Direct && !System::IsOpen(handle_)) OpenDirect();
    if (!System::WriteAll(handle_, octets)) Fail(System::LastError());
    size_ += octets.size();
  }

  void Commit() override {
    if (finished_) System::FailCreate(target_, System::kFinished);
    switch (way_) {
      case WriteWay::Direct:
        // An empty content still opens it, and a pipe sees its end.
        if (!System::IsOpen(handle_)) OpenDirect();
        if (!System::Close(handle_)) Fail(System::LastError());
        break;
      case WriteWay::Replace:
        Replace();
        break;
      case WriteWay::InPlace:
        if (!System::Sync(handle_)) Fail(System::LastError());
        CopyInPlace();
        break;
    }
    Discard();
  }

  void Abort() noexcept override { Discard(); }

 private:
  void Discard() noexcept {
    handle_ = Handle();
    if (!temp_.empty()) {
      System::Remove(temp_);
      temp_.clear();
    }
    finished_ = true;
  }

  [[noreturn]] void Fail(Error error) {
    Discard();
    System::FailCreate(target_, error);
  }

  // The write failed with `error` after the target was touched: the whole new content stays
  // in `kept`, which the message names.
  [[noreturn]] void FailKept(Error error, const std::filesystem::path& kept) {
    Discard();
    throw EFileError(FileErrorText(FileText::kKeptAside, System::FullPath(target_),
                                   System::ErrorText(error), System::FullPath(kept)));
  }

  // A new, private file in `folder`; the system's error when there is none.
  std::optional<Error> CreateTemp(const std::filesystem::path& folder) {
    stage_ = folder;
    switch (system_.CreateUnnamed(folder, exists_, handle_)) {
      case Tried::Done:
        return std::nullopt;
      case Tried::Failed:
        return System::LastError();
      case Tried::NotHere:
        break;
    }
    RemoveLeftovers(folder, file_);
    for (int attempt = 0; attempt < 16; ++attempt) {
      temp_ = TemporaryNameFor(folder, file_, StagingTag());
      if (system_.CreateNamed(temp_, handle_)) return std::nullopt;
      const Error error = System::LastError();
      temp_.clear();
      if (!System::IsTaken(error)) return error;
    }
    return System::kTaken;
  }

  void OpenDirect() {
    if (!System::OpenDirect(file_, handle_)) Fail(System::LastError());
  }

  // What the target is now decides: a file made read-only meanwhile is refused, one that got
  // other links (or another owner it cannot be given) is written in place, any other takes
  // the mode, owner or attributes it has now.
  void Replace() {
    if (!System::Sync(handle_)) Fail(System::LastError());
    switch (system_.LinkInNew(handle_, temp_, file_, stage_)) {
      case Tried::Done:
        return;
      case Tried::Failed:
        Fail(System::LastError());
      case Tried::NotHere:
        break;
    }
    const Now now = System::Look(file_);
    if (now.exists && !now.writable) Fail(System::kDenied);
    if (now.exists && (now.links > 1 || !system_.TakeOver(handle_, now))) {
      CopyInPlace();
      return;
    }
    if (!system_.MoveOver(handle_, temp_, file_, stage_, now)) Fail(System::LastError());
    temp_.clear();
  }

  // The whole content is in the temporary file; only now is the target opened, locked
  // against other writers and rewritten. Before its first octet changes, the temporary file
  // is kept under the recovery name and the space is reserved; the recovery copy goes only
  // once the target is whole.
  void CopyInPlace() {
    Handle out;
    if (!System::OpenTarget(file_, out)) Fail(System::LastError());
    if (!LockExclusive(out)) {
      Discard();
      FailLocked(System::FullPath(target_), lockWait_);
    }
    // Made read-only meanwhile: refused, also where privileges would let the open pass.
    const Now now = System::Look(out);
    if (!now.exists) Fail(System::LastError());
    if (!now.writable) Fail(System::kDenied);
    const std::filesystem::path kept = RecoveryNameFor(stage_, file_, beside_);
    Handle from;
    if (!System::KeepAside(handle_, temp_, stage_, file_, kept, from)) Fail(System::LastError());
    if (!System::Reserve(out, now.size, size_)) {
      const Error error = System::LastError();
      System::Remove(kept);
      Fail(error);
    }
    if (!System::CopyOver(from, out, size_) || !System::EndAt(out, size_) ||
        !System::Sync(out)) {
      FailKept(System::LastError(), kept);
    }
    from = Handle();
    System::Remove(kept);
  }

  // An exclusive lock on the whole file, tried until the lock wait has passed. A file system
  // without locks is written unlocked rather than not at all.
  bool LockExclusive(const Handle& file) const {
    const auto deadline = std::chrono::steady_clock::now() + lockWait_;
    std::chrono::milliseconds pause(1);
    for (;;) {
      if (System::TryLock(file) != LockTry::Busy) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }

  std::filesystem::path target_;  // as the caller named it, for messages
  std::filesystem::path file_;    // the file written: the target after its links
  std::chrono::milliseconds lockWait_;
  WriteWay way_ = WriteWay::Replace;
  bool exists_ = false;
  std::filesystem::path stage_;  // the temporary file's folder
  bool beside_ = true;           // `stage_` is the target's folder
  std::filesystem::path temp_;   // its name; empty while it has none
  Handle handle_;                // the temporary file, or the target itself when Direct
  std::uint64_t size_ = 0;       // octets written
  bool finished_ = false;
  System system_;
};

}  // namespace eolvestra
