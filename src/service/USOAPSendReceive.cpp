/*
 * Turns running octet totals into an average speed since Reset and a current speed over the latest
 * window.
 */
#include "service/USOAPSendReceive.h"

namespace eolvestra {
namespace {
// The current speed is measured over windows of about this length.
constexpr std::chrono::milliseconds kSpeedWindow{1000};
}  // namespace

TSOAPSendReceive::TSOAPSendReceive() {
  Reset();
}

std::uint32_t TSOAPSendReceive::TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());  // wraps like a 32-bit tick count
}

// The status line and its flag are left alone; only the figures and the cancel flag start afresh.
void TSOAPSendReceive::Reset() {
  Cancelled = false;
  Transferred = 0;
  StartTick = TickCount();
  start_ = windowStart_ = Clock::now();
  windowTransferred_ = 0;
  currentSpeed_ = overallSpeed_ = 0;
}

void TSOAPSendReceive::SetStatus(const std::string& text) {
  statusShown_ = true;
  status_ = text;
}

// Both arguments are totals since Reset, not increments; adding them up here would count octets
// twice.
void TSOAPSendReceive::Update(std::uint64_t sent, std::uint64_t received) {
  Transferred = static_cast<std::int64_t>(sent + received);
  Clock::time_point now = Clock::now();
  double overall = std::chrono::duration<double>(now - start_).count();
  if (overall > 0) overallSpeed_ = static_cast<double>(Transferred) / overall;
  double window = std::chrono::duration<double>(now - windowStart_).count();
  if (now - windowStart_ >= kSpeedWindow) {
    // With 3000 octets moved in a window of 1.5 s, this gives 2000 octets per second.
    currentSpeed_ = static_cast<double>(Transferred - windowTransferred_) / window;
    windowStart_ = now;
    windowTransferred_ = Transferred;
  } else if (currentSpeed_ == 0 && window > 0) {
    // Gives an early estimate before a window is full; the test for a positive length prevents
    // division by zero.
    currentSpeed_ = static_cast<double>(Transferred - windowTransferred_) / window;
  }
}

}  // namespace eolvestra
