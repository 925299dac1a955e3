#include "platform/os/ThreadState.h"

#include <windows.h>

#include <memory>
#include <new>

namespace eolvestra {
namespace {

// Made on first use, so that no start-up code of the module can read slot 0 before it.
DWORD Slot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

}  // namespace

ThreadRecords& ThisThread() {
  if (ThreadRecords* existing = ThisThreadIfAny()) return *existing;
  if (Slot() == TLS_OUT_OF_INDEXES) throw std::bad_alloc();
  auto fresh = std::make_unique<ThreadRecords>();
  if (!TlsSetValue(Slot(), fresh.get())) throw std::bad_alloc();
  return *fresh.release();
}

ThreadRecords* ThisThreadIfAny() noexcept {
  if (Slot() == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<ThreadRecords*>(TlsGetValue(Slot()));
}

void EndThisThread() noexcept {
  std::unique_ptr<ThreadRecords> last(ThisThreadIfAny());
  if (last) TlsSetValue(Slot(), nullptr);
}

void EndThreadSlot() noexcept {
  EndThisThread();
  if (Slot() != TLS_OUT_OF_INDEXES) TlsFree(Slot());
}

}  // namespace eolvestra
