/*
 * Lets a call that works on named files use a pipe instead. The StandardFiles constructor swaps
 * each "-" for a temporary path in the call's arguments, filling that file from standard input at
 * once if the method reads; if it writes, the path is kept for Deliver to copy out after the call.
 * The object must outlive the call, since its temporary files are removed with it. One
 * process-wide flag stops standard input from being consumed twice.
 */
#include "StandardFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>

#include "Errors.h"
#include "SignalCleanup.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

bool standardInputTaken = false;

FailureInfo FileFailure(const std::string& cause) {
  return FailureInfo{EOLV_FAILURE_FILE, 0, {}, cause};
}

void CopyStream(std::istream& from, std::ostream& to) {
  char buffer[64 * 1024];
  // A short last block fails the read yet still counts: 70000 bytes arrive as 65536, then 4464
  // through gcount.
  while (from.read(buffer, sizeof buffer) || from.gcount() > 0) {
    to.write(buffer, from.gcount());
    if (!to) return;
  }
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& method) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "eolvestra-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    const std::string why = std::string("cannot make a temporary file: ") + std::strerror(errno);
    throw CallError(method, why, FileFailure(why));
  }
  ::close(fd);
  path_ = pattern;
  RemoveOnSignal(path_);
}

TemporaryFile::~TemporaryFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  // Forgotten only after the removal, so a signal in between still finds the file listed.
  ForgetOnSignal(path_);
}

bool ClaimStandardInput() {
  return !std::exchange(standardInputTaken, true);
}

bool IsFileParameter(const EOLV_PARAM_INFO& param) {
  const std::string_view name = param.name;
  return param.type == EOLV_VT_STRING && name.size() > 2 && name.ends_with("FN");
}

bool WritesFile(const EOLV_METHOD_INFO& method) {
  const std::string_view name = method.name;
  return name.starts_with("get") || name.starts_with("receive");
}

StandardFiles::StandardFiles(BoundCall& call) : method_(call.ref.method->name) {
  for (BoundArgument& argument : call.arguments) {
    if (!IsInput(*argument.param) || !IsFileParameter(*argument.param) || argument.text != u"-") {
      continue;
    }
    // A copy, because a later emplace_back may move the vector's elements.
    const std::filesystem::path file = temporaries_.emplace_back(method_).Path();
    argument.text = file.u16string();
    if (WritesFile(*call.ref.method)) {
      output_ = file;
      continue;
    }
    if (!ClaimStandardInput()) {
      const std::string why = "standard input (-) can be read only once";
      throw CallError(method_, why, FailureInfo{EOLV_FAILURE_INPUT, 0, {}, why});
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    CopyStream(std::cin, out);
    out.close();
    // Reaching the end sets cin's fail bit too, so only bad() tells a real read error.
    if (std::cin.bad() || !out) {
      const std::string why = "cannot copy standard input to a temporary file";
      throw CallError(method_, why, FileFailure(why));
    }
  }
}

void StandardFiles::Deliver() const {
  if (!output_) return;
  std::ifstream in(*output_, std::ios::binary);
  CopyStream(in, std::cout);
  std::cout.flush();
  if (in.bad() || !std::cout) {
    const std::string why = "the file could not be written to standard output";
    throw CallError(method_, why, FileFailure(why));
  }
}

}  // namespace eolvestra::cli
