#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eolvestra::sandbox {

// cpp-httplib serves each connection on one thread of a pool of fixed size for as long as the
// client keeps it: a few clients that send their headers slowly hold every thread, and the
// others wait. Here a connection gets a thread of its own as it comes, up to `limit`
// connections served at once; only beyond that does one wait for another to end.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t limit) : limit_(limit) {}
  ~ConnectionThreads() override { shutdown(); }
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  void enqueue(std::function<void()> connection) override;
  // Serves what is queued, then joins every thread.
  void shutdown() override;

 private:
  void Serve();

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> connections_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace eolvestra::sandbox
