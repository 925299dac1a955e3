#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace eolvestra::cli {

// The command line or a run file is wrong: nothing has been called. Exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the library tells of a failed call beside its description.
struct FailureInfo {
  std::int32_t category = 0;  // EOLV_FAILURE_*
  std::int32_t httpStatus = 0;
  std::string faultCode;
  std::string cause;
};

// A library call failed; the message is the library's description (for a login without a
// session, what the library showed and why). The exit status follows the category.
class CallError : public std::runtime_error {
 public:
  CallError(std::string method, const std::string& description, FailureInfo failure = {})
      : std::runtime_error(description), method_(std::move(method)), failure_(std::move(failure)) {}
  const std::string& method() const { return method_; }
  const FailureInfo& failure() const { return failure_; }

 private:
  std::string method_;
  FailureInfo failure_;
};

// The exit status of a failed call by its category, in the spirit of curl's: 6 unknown host,
// 7 connect, 35 TLS, 28 time-out, 22 HTTP status, 40 SOAP fault, 41 invalid answer, 42 file,
// 43 input, 130 cancelled (Ctrl-C), 1 anything else.
int ExitStatusOf(std::int32_t category);

}  // namespace eolvestra::cli
