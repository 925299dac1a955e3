/*
 * Tracks registered objects by address in one process-wide set, so that a raw handle can be
 * checked before use. Register adds an object after its construction and the destructor removes
 * it, both under the registry's mutex. The error-record functions use the calling thread's
 * ThreadRecords instead and take no lock.
 */
#include "platform/base/AutoObject.h"

#include "platform/base/Failure.h"

#include <mutex>
#include <unordered_set>

namespace eolvestra {
namespace {

// Every live object, so that a handle from a host can be checked before it is used.
struct Registry {
  std::mutex mutex;
  std::unordered_set<const TAutoObject*> objects;
  std::atomic<std::size_t> counted{0};
};

Registry& Objects() {
  static Registry registry;
  return registry;
}

}  // namespace

TAutoObject::TAutoObject(ObjectKind kind) : kind_(kind) {}

TAutoObject::~TAutoObject() {
  Registry& registry = Objects();
  std::lock_guard lock(registry.mutex);
  // An object destroyed before Register ran is not in the set, so the count stays as it was.
  if (registry.objects.erase(this) != 0 && counted_) {
    --registry.counted;
  }
}

void TAutoObject::Register(bool counted) {
  Registry& registry = Objects();
  std::lock_guard lock(registry.mutex);
  registry.objects.insert(this);
  counted_ = counted;
  if (counted) {
    ++registry.counted;
  }
}

std::uint32_t TAutoObject::AddRef() noexcept {
  return ++refs_;
}

std::uint32_t TAutoObject::Release() noexcept {
  const std::uint32_t left = --refs_;
  if (left == 0) {
    // The reference count owned the object; this was its last reference.
    std::unique_ptr<TAutoObject> last(this);
  }
  return left;
}

TAutoObject* TAutoObject::FromHandle(const void* handle) noexcept {
  if (handle == nullptr) {
    return nullptr;
  }
  Registry& registry = Objects();
  std::lock_guard lock(registry.mutex);
  auto* object = static_cast<const TAutoObject*>(handle);
  // The address is compared without being dereferenced, so a handle missing from the set simply
  // gives null.
  return registry.objects.contains(object) ? const_cast<TAutoObject*>(object) : nullptr;
}

std::size_t CountedObjectCount() noexcept {
  return Objects().counted.load();
}

void SetErrorRecord(ErrorRecord record) {
  ThisThread().error = std::move(record);
}

void ClearErrorRecord() noexcept {
  if (ThreadRecords* records = ThisThreadIfAny()) records->error.reset();
  ClearFailure();
}

std::optional<ErrorRecord> TakeErrorRecord() {
  ThreadRecords* records = ThisThreadIfAny();
  if (records == nullptr) return std::nullopt;
  std::optional<ErrorRecord> record = std::move(records->error);
  // Moving from an optional leaves it engaged with a moved-from value; without the reset, the next
  // call would return that.
  records->error.reset();
  return record;
}

}  // namespace eolvestra
