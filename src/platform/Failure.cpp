/*
 * Turns exceptions into a FailureDetail and keeps the latest one per thread, so that threads do
 * not see each other's failures. DetailOf only builds the detail; it is kept once RecordFailure
 * gets it.
 */
#include "platform/Failure.h"

#include <filesystem>

#include "platform/Errors.h"

namespace eolvestra {
namespace {

thread_local std::optional<FailureDetail> lastFailure;

}  // namespace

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
  lastFailure = std::move(detail);
}

void ClearFailure() noexcept {
  lastFailure.reset();
}

std::optional<FailureDetail> LastFailure() {
  // Returns a copy, so the failure can be read again until ClearFailure or the next RecordFailure.
  return lastFailure;
}

}  // namespace eolvestra
