/*
 * Hooks OpenSSL's info callback and per-object data slots to notice server handshakes that do not
 * complete. When a handshake starts, the callback attaches a record to the SSL object, and later
 * events mark that record done or failed. Nothing is reported at that moment: the record is
 * reported when OpenSSL frees the SSL object, unless it is marked done. The watch itself is found
 * through a slot of the SSL_CTX.
 */
#include "TlsHandshakes.h"

#include <netdb.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace eolvestra::sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// One server connection's handshake, kept with its SSL object until that is freed.
struct Handshake {
  const HandshakeWatch* watch = nullptr;
  FailedHandshake failure;
  Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> failed;
  bool done = false;
};

void ReportUnfinished(void*, void* stored, CRYPTO_EX_DATA*, int, long, void*) {
  // Called for every SSL object freed, the clients' and those never watched too.
  std::unique_ptr<Handshake> handshake(static_cast<Handshake*>(stored));
  if (!handshake || handshake->done) return;
  // With no failure recorded, the connection went while the handshake was still waiting, so the
  // time-out text is the reason.
  if (!handshake->failed) handshake->failure.reason = handshake->watch->TimeoutReason();
  // A failed handshake is timed up to its failure, an unfinished one up to this freeing of the SSL
  // object.
  handshake->failure.took = handshake->failed.value_or(Clock::now()) - handshake->start;
  handshake->watch->Report(handshake->failure);
}

int HandshakeIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, ReportUnfinished);
  return index;
}

int WatchIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void SetPeer(int socket, FailedHandshake& failure) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // On either failure below, the address stays empty and the port 0.
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return;
  }
  failure.address = host;
  failure.port = std::atoi(port);
}

std::string ReasonOf(unsigned long error) {
  // Zero means that OpenSSL's error queue was empty.
  if (error == 0) return "TLS handshake failed: the client closed the connection";
  if (ERR_GET_LIB(error) == ERR_LIB_SSL && (ERR_GET_REASON(error) == SSL_R_HTTP_REQUEST ||
                                            ERR_GET_REASON(error) == SSL_R_HTTPS_PROXY_REQUEST)) {
    return "Plain HTTP request on the HTTPS port";
  }
  const char* reason = ERR_reason_error_string(error);
  return std::string("TLS handshake failed: ") +
         (reason ? reason : "error " + std::to_string(error));
}

void Follow(const SSL* constSsl, int where, int ret) {
  SSL* ssl = const_cast<SSL*>(constSsl);  // the ex_data calls take it non-const
  auto* handshake = static_cast<Handshake*>(SSL_get_ex_data(ssl, HandshakeIndex()));
  if (!handshake && (where & SSL_CB_HANDSHAKE_START)) {
    auto* watch =
        static_cast<const HandshakeWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
    auto made = std::make_unique<Handshake>();
    made->watch = watch;
    SetPeer(SSL_get_fd(ssl), made->failure);
    // The record is released only once the SSL object holds it; otherwise the unique_ptr frees it.
    // Without a watch none is attached, so ReportUnfinished can use the pointer unchecked.
    if (watch && SSL_set_ex_data(ssl, HandshakeIndex(), made.get()) == 1) {
      handshake = made.release();
    }
  }
  // The first outcome stands; later events change nothing.
  if (!handshake || handshake->done || handshake->failed) return;
  if (where & SSL_CB_HANDSHAKE_DONE) {
    handshake->done = true;
  } else if ((where & SSL_CB_EXIT) && ret <= 0) {
    const int error = SSL_get_error(ssl, ret);
    // Waiting for the client's next octets, which cpp-httplib does for at most its read
    // time-out.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
    // Peeking leaves the error in the queue for the code that called OpenSSL.
    handshake->failure.reason = ReasonOf(ERR_peek_error());
    handshake->failed = Clock::now();
  }
}

}  // namespace

HandshakeWatch::HandshakeWatch(SSL_CTX* ctx, int timeoutSeconds,
                               std::function<void(const FailedHandshake&)> report)
    : timeoutSeconds_(timeoutSeconds), report_(std::move(report)) {
  SSL_CTX_set_ex_data(ctx, WatchIndex(), this);
  SSL_CTX_set_info_callback(ctx, Follow);
}

std::string HandshakeWatch::TimeoutReason() const {
  return "TLS handshake failed: no answer from the client for " + std::to_string(timeoutSeconds_) +
         " s";
}

}  // namespace eolvestra::sandbox
