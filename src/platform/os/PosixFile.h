#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

// What the POSIX file layer's units share: an owned descriptor and the failure texts.
namespace eolvestra::posix {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) {
        ::close(fd_);
      }
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (the last write error may show here).
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The path as messages show it: absolute where it can be made so.
std::string FullPath(const std::filesystem::path& file);
[[noreturn]] void FailOpen(const std::filesystem::path& file, int error);
[[noreturn]] void FailCreate(const std::filesystem::path& file, int error);
// False with errno set when a write fails; EINTR and short writes are retried.
bool WriteAll(int fd, std::string_view octets);
// The process's file creation mask, read once.
mode_t ProcessUmask();

}  // namespace eolvestra::posix
