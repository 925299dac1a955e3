#pragma once
#include <atomic>
#include <mutex>

namespace eolvestra {

// std::call_once that a failing body cannot jam: where libstdc++ builds call_once on
// pthread_once (MinGW), a body that throws leaves the flag "in progress" and every later
// call waits for ever. Here the next call runs the body again.
class Once {
 public:
  template <class Body>
  void operator()(Body&& body) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    if (done_.load(std::memory_order_relaxed)) return;
    body();
    done_.store(true, std::memory_order_release);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> done_{false};
};

}  // namespace eolvestra
