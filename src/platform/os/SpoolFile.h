#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/base/HttpBodySource.h"
#include "platform/os/FileAccess.h"

namespace eolvestra {

// A file that can be read only once and announces no size (a pipe, standard input), copied
// into a temporary file of its own so that it goes out by its length, read as it is sent,
// and is never held in memory whole. The copy is the user's alone and has no name: an
// O_TMPFILE file, or one removed as soon as it is open, in a folder only the user can
// enter; on Windows a file in the user's temporary folder that nobody else may open and
// that goes when it is closed. Nothing stays behind, not even after a kill.
class SpoolFile final : public HttpBodySource {
 public:
  // Reads `source` to its end; `source` stays alive as long as this. A failure to read it
  // raises the source's read failure, one to write the copy "Cannot create file "<temporary
  // folder>". <the system's reason>".
  explicit SpoolFile(SendFile& source);
  ~SpoolFile() override;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override;
  // Nothing else can change the copy; the failure names the source.
  [[noreturn]] void RaiseSizeChanged(std::uint64_t got) const override {
    source_.RaiseSizeChanged(got);
  }

 private:
  struct Copy;  // the open copy, as the system holds it
  SendFile& source_;
  std::filesystem::path folder_;  // where the copy was made, for failures
  std::unique_ptr<Copy> copy_;
  std::uint64_t size_ = 0;
};

}  // namespace eolvestra
