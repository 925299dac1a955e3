#pragma once
#include <exception>

#include "platform/base/Errors.h"
#include "platform/base/Failure.h"
#include "platform/base/TextEncoding.h"

namespace eolvestra {

// What every guarded method of the two automation objects runs under, with the object's
// last error text: a failure is stored there and raised again as a plain Error carrying its
// message (and its detail, which the boundary reports beside it).
class MethodGuard {
 public:
  template <class Body>
  void operator()(Body&& body) {
    try {
      body();
    } catch (const std::exception& failure) {
      lastError_ = failure.what();
      throw Error(lastError_, DetailOf(failure));
    }
  }

  const Utf8String& LastError() const { return lastError_; }

 private:
  Utf8String lastError_;
};

}  // namespace eolvestra
