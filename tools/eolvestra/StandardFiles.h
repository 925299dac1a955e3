#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Binding.h"

// "-" as a file argument: standard input copied to a temporary file before the call, or a
// temporary file copied to standard output after it, so that a pipe can feed or take a
// document.
namespace eolvestra::cli {

// Whether the parameter names a file the method writes (getPackFN, receiveDocumentFN) or
// reads; both are the text parameters whose names end in "FN".
bool IsFileParameter(const EOLV_PARAM_INFO& param);
bool WritesFile(const EOLV_METHOD_INFO& method);

// False when standard input has been read already (by a "-" argument or by run -).
bool ClaimStandardInput();

// A new empty file in the temporary folder that only this user can read; removed when this
// ends, or when a signal ends the program first.
class TemporaryFile {
 public:
  // Raises CallError for `method` when the file cannot be made.
  explicit TemporaryFile(const std::string& method);
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class StandardFiles {
 public:
  // Puts a temporary file in place of each "-" file argument of `call`. Raises CallError
  // when standard input is wanted a second time or cannot be read.
  explicit StandardFiles(BoundCall& call);
  StandardFiles(const StandardFiles&) = delete;
  StandardFiles& operator=(const StandardFiles&) = delete;

  // After the call worked: the file it wrote goes to standard output. Raises CallError when
  // it cannot be read or written.
  void Deliver() const;

 private:
  std::string method_;
  // A member, so that the files made before a failing constructor are removed too.
  std::vector<TemporaryFile> temporaries_;
  std::optional<std::filesystem::path> output_;
};

}  // namespace eolvestra::cli
