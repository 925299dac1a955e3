#pragma once
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/AutoObject.h"
#include "platform/base/Failure.h"
#include "platform/os/FloatingPoint.h"

// The C boundary: exceptions become result codes and the thread's error record; strings
// cross as library-allocated UTF-16.
namespace eolvestra {

std::u16string FromC(const char16_t* text);
// A malloc'ed copy, freed by eolv_FreeString. Throws std::bad_alloc.
char16_t* NewCString(std::u16string_view text);
void FreeCString(char16_t* text) noexcept;

// Sets the error record for a failure of the interface's object (or, with no kind, of the
// library itself) and returns `code`.
// The failure's detail gets `category`; the overload with nullopt leaves the detail that the
// caller has recorded.
std::int32_t Fail(std::int32_t code, const ObjectKind* kind, std::string_view utf8Message,
                  FailureCategory category = FailureCategory::Other) noexcept;
std::int32_t Fail(std::int32_t code, const ObjectKind* kind, std::string_view utf8Message,
                  std::nullopt_t) noexcept;
std::int32_t FailWithCurrentException(std::int32_t code, const ObjectKind* kind) noexcept;

// Runs the body under the library's floating-point settings; any exception becomes
// `failureCode` with the record set.
template <class Body>
std::int32_t Guarded(const ObjectKind* kind, std::int32_t failureCode, Body&& body) noexcept {
  const HostFloatingPoint floatingPoint;
  try {
    body();
    return EOLV_S_OK;
  } catch (...) {
    return FailWithCurrentException(failureCode, kind);
  }
}

// Holds a reference to a live object for the length of a call.
class ObjectRef {
 public:
  explicit ObjectRef(TAutoObject* object) : object_(object) {
    if (object_ != nullptr) {
      object_->AddRef();
    }
  }
  ~ObjectRef() {
    if (object_ != nullptr) {
      object_->Release();
    }
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  TAutoObject* get() const { return object_; }

 private:
  TAutoObject* object_;
};

// The live object behind a handle, checked to be of `kind` (any kind when null). On
// failure the record is set, `code` receives the result code and the result is null.
TAutoObject* CheckedObject(const void* handle, const ObjectKind* kind, std::int32_t& code) noexcept;

// One argument of an exported method function, in interface order.
using CArg = std::variant<const char16_t*, char16_t**, std::int32_t, std::int32_t*, std::int16_t>;

// Calls the method with that DISPID through the interface description.
std::int32_t CallMethod(void* handle, ObjectKind kind, std::int32_t dispid,
                        std::initializer_list<CArg> args) noexcept;

}  // namespace eolvestra
