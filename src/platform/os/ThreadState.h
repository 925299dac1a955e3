#pragma once
#include <optional>
#include <string>

#include "platform/base/Failure.h"

// The calling thread's records of its latest call: what the automation error information
// carries and the failure's detail. Safe when a host's thread exits: on Windows they live
// behind a TLS slot that the module frees on the thread's detach, not in a C++
// thread_local, whose destructor the static MinGW runtime runs on storage already gone.
namespace eolvestra {

// The thread's error record, as the automation error information would carry it.
struct ErrorRecord {
  std::u16string description;
  std::u16string source;  // ProgID of the object's class
  std::u16string iid;     // the interface's IID in braces
};

struct ThreadRecords {
  std::optional<ErrorRecord> error;
  std::optional<FailureDetail> failure;
};

// The calling thread's records, made on first use. Throws std::bad_alloc.
ThreadRecords& ThisThread();
// The calling thread's records if it has any, else null.
ThreadRecords* ThisThreadIfAny() noexcept;
// Frees the calling thread's records (Windows: the module's thread and process detach).
void EndThisThread() noexcept;

#if defined(_WIN32)
// The module's process detach: the calling thread's records and the slot itself. Records of
// threads still running when a host unloads the module stay allocated.
void EndThreadSlot() noexcept;
#endif

}  // namespace eolvestra
