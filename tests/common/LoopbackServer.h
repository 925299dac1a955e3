#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"

// Loopback servers for wire tests: they listen on 127.0.0.1 (a free port), record every
// request's octets exactly as they arrived and answer with canned octets. They stop by
// themselves when destroyed.
namespace eolvestra::test {

// What the server does with one request.
struct Reply {
  enum class Action {
    Answer,          // send the octets, keep the connection for the next request
    AnswerAndClose,  // send the octets, then close (e.g. a truncated answer)
    Hang,            // send the octets (may be empty), then never answer more
    Close,           // close without sending anything
  };
  std::string octets;
  Action action = Action::Answer;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
std::uint16_t ClosedPort();
// A host name that never resolves: a label over 63 octets, which the resolver refuses without
// asking a name server, so that a test of it needs no network and cannot wait on one.
inline std::string UnresolvableHost() {
  return std::string(64, 'x') + ".invalid";
}

// An HTTP/1.1 answer with Content-Length; `extraHeaders` are whole lines ending in CR LF.
Reply HttpReply(int status, const std::string& reason, const std::string& contentType,
                const std::string& body, const std::string& extraHeaders = {});
// A 200 answer carrying a SOAP envelope as text/xml.
Reply SoapReply(const std::string& envelope);
// A SOAP envelope whose Body holds `bodyXml`.
std::string SoapEnvelope(const std::string& bodyXml);

#if EOLV_TEST_TLS
// A self-signed certificate for 127.0.0.1 and localhost, made when constructed, with its
// key, as PEM files in a temporary folder. The certificate file serves as a CA bundle.
class TestCertificate {
 public:
  TestCertificate();
  const std::filesystem::path& CertFile() const { return cert_; }
  const std::filesystem::path& KeyFile() const { return key_; }

 private:
  TempDir dir_;
  std::filesystem::path cert_;
  std::filesystem::path key_;
};
#else
class TestCertificate;
#endif

class LoopbackServer {
 public:
  // Gets each request's octets and its index (from 0, over all connections).
  using Responder = std::function<Reply(const std::string& request, std::size_t index)>;

  // A plain TCP server.
  explicit LoopbackServer(Responder responder);
#if EOLV_TEST_TLS
  // A TLS server presenting `certificate`.
  LoopbackServer(Responder responder, const TestCertificate& certificate);
#endif
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const {
    return port_;
  }
  // "http://127.0.0.1:port" (or https) followed by `path`.
  std::string Url(const std::string& path = "/") const;
  // "127.0.0.1:port".
  std::string HostPort() const;

  std::vector<std::string> Requests() const;
  std::size_t Connections() const;

  // The same canned reply for every request.
  static Responder Always(Reply reply);
  // The replies in turn; the last one repeats.
  static Responder InTurn(std::vector<Reply> replies);

 private:
  struct Impl;
  void Start(Responder responder, const TestCertificate* certificate);
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

// The body of a request's octets (after the blank line ending the headers).
std::string RequestBody(const std::string& request);
// The header block of a request's octets, up to and including the blank line.
std::string RequestHead(const std::string& request);

}  // namespace eolvestra::test
