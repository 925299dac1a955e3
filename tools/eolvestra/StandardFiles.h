#pragma once
#include <filesystem>
#include <optional>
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

class StandardFiles {
 public:
  // Puts a temporary file in place of each "-" file argument of `call`. Raises CallError
  // when standard input is wanted a second time or cannot be read.
  explicit StandardFiles(BoundCall& call);
  ~StandardFiles();  // removes the temporary files
  StandardFiles(const StandardFiles&) = delete;
  StandardFiles& operator=(const StandardFiles&) = delete;

  // After the call worked: the file it wrote goes to standard output. Raises CallError when
  // it cannot be read or written.
  void Deliver() const;

 private:
  std::string method_;
  std::vector<std::filesystem::path> temporaries_;
  std::optional<std::filesystem::path> output_;
};

}  // namespace eolvestra::cli
