/*
 * Turns exceptions into a FailureDetail and keeps the latest one in the calling thread's
 * ThreadRecords. RecordFailure creates those records when needed; ClearFailure and LastFailure
 * only look for them.
 */
#include "platform/base/Failure.h"

#include <filesystem>

#include "platform/base/Errors.h"
#include "platform/os/ThreadState.h"

namespace eolvestra {

FailureDetail DetailOf(const std::exception& failure) {
  FailureDetail detail;
  if (const auto* own = dynamic_cast<const Error*>(&failure)) {
    detail = own->Detail();
  } else if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure) != nullptr) {
    detail.category = FailureCategory::File;
  }
  if (detail.cause.empty()) detail.cause = failure.what();
  return detail;
}

void RecordFailure(FailureDetail detail) {
  ThisThread().failure = std::move(detail);
}

void ClearFailure() noexcept {
  if (ThreadRecords* records = ThisThreadIfAny()) records->failure.reset();
}

std::optional<FailureDetail> LastFailure() {
  const ThreadRecords* records = ThisThreadIfAny();
  // This is a copy, so the failure can be read repeatedly until it is cleared or replaced.
  return records != nullptr ? records->failure : std::nullopt;
}

}  // namespace eolvestra
