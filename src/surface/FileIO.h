#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/SoapHttp.h"

// Whole-file reads and writes for the automation objects. Failures raise EFileError with
// the texts the host expects: "Cannot open file "%s". %s" and "Cannot create file "%s". %s".
namespace eolvestra {

std::string ReadWholeFile(const std::filesystem::path& file);

// A file opened for sending, kept open until destroyed. A regular file of known size is
// read as it goes out (Streamed); its size is taken once, when it is opened, and a file that
// then yields fewer or more octets, or whose modification or change time moved by the time
// its last octet is read, fails with EFileError naming it: old and new octets never go out
// mixed. Any other file (a pipe, or one that announces no size) is read whole with ReadAll.
class SendFile final : public HttpBodySource {
 public:
  explicit SendFile(const std::filesystem::path& file);  // "Cannot open file ..." on failure
  ~SendFile() override;
  SendFile(const SendFile&) = delete;
  SendFile& operator=(const SendFile&) = delete;

  bool Streamed() const { return size_ > 0; }
  std::string ReadAll();

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override;
  [[noreturn]] void RaiseSizeChanged(std::uint64_t got) const override;
  void CheckUnchanged() const override;

 private:
  [[noreturn]] void RaiseChanged(const std::string& how) const;

  std::filesystem::path file_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  timespec modified_{};
  timespec changed_{};
};

// Writes into a new file beside the target and renames it over the target only once every
// octet is on disk, so a failure never truncates or replaces an existing file.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets);

}  // namespace eolvestra
