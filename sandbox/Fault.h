#pragma once
#include <string>

#include "platform/base/Errors.h"

namespace eolvestra::sandbox {

// A failure that goes back to the caller as a SOAP fault. Client faults are the caller's
// doing (bad request, wrong password, unknown document); Server faults are ours.
class Fault : public Error {
 public:
  enum class Code { Client, Server, VersionMismatch, MustUnderstand };
  Fault(Code code, const std::string& text) : Error(text), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

[[noreturn]] inline void ThrowClientFault(const std::string& text) {
  throw Fault(Fault::Code::Client, text);
}

}  // namespace eolvestra::sandbox
