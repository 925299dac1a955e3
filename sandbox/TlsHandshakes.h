#pragma once
#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <string>

namespace eolvestra::sandbox {

struct FailedHandshake {
  std::string address;  // numeric, "127.0.0.1" or "::1"; empty when the system had none
  int port = 0;
  std::string reason;
  std::chrono::steady_clock::duration took{};
};

// cpp-httplib drops a connection whose TLS handshake fails without a word; this reports each
// such connection once, from its own thread, with the client and the reason (a plain HTTP
// request among them). Must outlive every connection of `ctx`.
class HandshakeWatch {
 public:
  HandshakeWatch(SSL_CTX* ctx, int timeoutSeconds,
                 std::function<void(const FailedHandshake&)> report);
  HandshakeWatch(const HandshakeWatch&) = delete;
  HandshakeWatch& operator=(const HandshakeWatch&) = delete;

  // A handshake that neither ended nor failed by the time its connection went.
  std::string TimeoutReason() const;
  void Report(const FailedHandshake& failure) const { report_(failure); }

 private:
  int timeoutSeconds_;
  std::function<void(const FailedHandshake&)> report_;
};

}  // namespace eolvestra::sandbox
