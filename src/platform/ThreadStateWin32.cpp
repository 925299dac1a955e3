/*
 * Keeps one ThreadRecords per thread in a Windows TLS slot, created by the thread's first call to
 * ThisThread. ThisThreadIfAny only looks. EndThisThread frees the calling thread's records, so it
 * has to run on that thread.
 */
#include "platform/ThreadState.h"

#include <windows.h>

#include <memory>
#include <new>

namespace eolvestra {
namespace {

// Allocated when the module is loaded, before any host thread can call in.
const DWORD slot = TlsAlloc();

}  // namespace

ThreadRecords& ThisThread() {
  if (ThreadRecords* existing = ThisThreadIfAny()) return *existing;
  if (slot == TLS_OUT_OF_INDEXES) throw std::bad_alloc();
  auto fresh = std::make_unique<ThreadRecords>();
  // Ownership is released only once the slot holds the pointer, so a failed TlsSetValue still
  // frees it.
  if (!TlsSetValue(slot, fresh.get())) throw std::bad_alloc();
  return *fresh.release();
}

ThreadRecords* ThisThreadIfAny() noexcept {
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<ThreadRecords*>(TlsGetValue(slot));
}

void EndThisThread() noexcept {
  std::unique_ptr<ThreadRecords> last(ThisThreadIfAny());
  if (last) TlsSetValue(slot, nullptr);
}

void EndThreadSlot() noexcept {
  EndThisThread();
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
}

}  // namespace eolvestra
