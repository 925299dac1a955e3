#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace eolvestra::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The process's current folder changed to `folder` while it lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view octets);

// How many names the file has (hard links), as the system counts them.
unsigned long LinkCount(const std::filesystem::path& file);
// No write permission bit on POSIX systems, the read-only attribute on Windows; or back.
void SetReadOnly(const std::filesystem::path& file, bool readOnly);

// The names of what is in the folder.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

// Every octet value, NUL included, in no order that could look like a delimiter.
std::string Octets(std::size_t size);

}  // namespace eolvestra::test
