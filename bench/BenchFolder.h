#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace eolvestra::bench {

// Where the documents are written and read: EOLV_BENCH_DIR, else memory-backed /dev/shm, so
// that the disk's speed and its sync do not enter figures meant for the library; else TMPDIR.
inline std::string BenchFolderBase() {
  if (const char* dir = std::getenv("EOLV_BENCH_DIR"); dir && *dir) return dir;
  if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

class TempFolder {
 public:
  // A fresh folder under `base`, removed with everything in it.
  explicit TempFolder(const std::string& base = BenchFolderBase()) {
    std::string pattern = base + "/eolv-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace eolvestra::bench
