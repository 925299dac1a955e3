#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/ThreadState.h"

// The automation object base: reference counting, the count of live objects made by the
// class factories, and the calling thread's error-information record.
namespace eolvestra {

enum class ObjectKind : std::int32_t { Func = 1, Pack = 2 };

class TAutoObject {
 public:
  TAutoObject(const TAutoObject&) = delete;
  TAutoObject& operator=(const TAutoObject&) = delete;
  virtual ~TAutoObject();

  std::uint32_t AddRef() noexcept;
  // Destroys the object on the last release.
  std::uint32_t Release() noexcept;
  ObjectKind Kind() const noexcept { return kind_; }

  // The object behind a handle from the C interface, or null when the handle is not a
  // live object of this library.
  static TAutoObject* FromHandle(const void* handle) noexcept;

 protected:
  explicit TAutoObject(ObjectKind kind);

 private:
  template <class T>
  friend T* NewAutoObject(bool counted);
  void Register(bool counted);

  ObjectKind kind_;
  std::atomic<std::uint32_t> refs_{1};
  bool counted_ = false;
};

// A new object holding one reference, owned from here on by its reference count. Counted
// objects are those of the class factories; they keep the library from being unloaded.
template <class T>
T* NewAutoObject(bool counted) {
  auto object = std::make_unique<T>();
  object->Register(counted);
  return object.release();
}

// Live objects made with counted = true.
std::size_t CountedObjectCount() noexcept;

void SetErrorRecord(ErrorRecord record);
void ClearErrorRecord() noexcept;
// Hands the record over and clears it.
std::optional<ErrorRecord> TakeErrorRecord();

}  // namespace eolvestra
