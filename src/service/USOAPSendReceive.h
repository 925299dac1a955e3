#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// The transfer window of the transport, as a plain object: there is no window system, so
// it is never shown. It keeps the transfer's figures and the cancel flag that the
// transport checks while data moves.
namespace eolvestra {

class TSOAPSendReceive {
 public:
  TSOAPSendReceive();

  bool Cancelled = false;
  // Octets sent plus received since the last Reset.
  std::int64_t Transferred = 0;
  // Milliseconds of the system's steady clock at the last Reset.
  std::uint32_t StartTick = 0;

  void Reset();
  // Shows the status line in place of the figures.
  void SetStatus(const std::string& text);
  // The cancel button: the transfer is to stop; the window stays.
  void Button1Click() { Cancelled = true; }
  // A close request is allowed only once the transfer was cancelled.
  bool FormCloseQuery() const { return Cancelled; }

  // Takes the octets moved so far and works out the two speeds (octets per second).
  void Update(std::uint64_t sent, std::uint64_t received);

  const std::string& Caption() const { return caption_; }
  const std::string& Status() const { return status_; }
  bool StatusShown() const { return statusShown_; }
  double CurrentSpeed() const { return currentSpeed_; }
  double OverallSpeed() const { return overallSpeed_; }

  static std::uint32_t TickCount();

 private:
  using Clock = std::chrono::steady_clock;
  std::string caption_ = "Prenos";
  std::string status_ = "Panel1";
  bool statusShown_ = false;
  Clock::time_point start_;
  Clock::time_point windowStart_;
  std::int64_t windowTransferred_ = 0;
  double currentSpeed_ = 0;
  double overallSpeed_ = 0;
};

}  // namespace eolvestra
