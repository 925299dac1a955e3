#pragma once
#include <stdexcept>
#include <string>

namespace eolvestra::cli {

// The command line or a run file is wrong: nothing has been called. Exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A library call failed; the message is the library's description. Exit status 1.
class CallError : public std::runtime_error {
 public:
  CallError(std::string method, const std::string& description)
      : std::runtime_error(description), method_(std::move(method)) {}
  const std::string& method() const { return method_; }

 private:
  std::string method_;
};

}  // namespace eolvestra::cli
