#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Binding.h"
#include "Errors.h"

// The process's one function object and one pack object, made on first use, and the call
// of a bound method on the right one through late binding.
namespace eolvestra::cli {

struct Output {
  std::string name;
  std::variant<std::string, std::int32_t> value;
};

struct CallResult {
  std::string method;
  std::vector<Output> outputs;  // in interface order
};

// A login that gave no session identifier; the library has shown its message already.
class LoginFailed : public CallError {
 public:
  using CallError::CallError;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Raises CallError with the library's description when the method fails, and when login
  // gives no session identifier (the library has then shown why).
  CallResult Invoke(const BoundCall& call);

 private:
  void* ObjectFor(const EOLV_INTERFACE_INFO& interface);

  struct Release {
    void operator()(void* object) const;
  };
  std::unique_ptr<void, Release> func_;
  std::unique_ptr<void, Release> pack_;
};

}  // namespace eolvestra::cli
