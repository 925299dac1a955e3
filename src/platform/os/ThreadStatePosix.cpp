#include "platform/os/ThreadState.h"

#include <memory>

namespace eolvestra {
namespace {

// glibc runs thread_local destructors at thread exit, before the library can go away.
thread_local std::unique_ptr<ThreadRecords> records;

}  // namespace

ThreadRecords& ThisThread() {
  if (!records) records = std::make_unique<ThreadRecords>();
  return *records;
}

ThreadRecords* ThisThreadIfAny() noexcept {
  return records.get();
}

void EndThisThread() noexcept {
  records.reset();
}

}  // namespace eolvestra
