#include "common/LoopbackServer.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#if EOLV_TEST_TLS
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/base/AsciiText.h"

namespace eolvestra::test {
namespace {

#if defined(_WIN32)
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kShutBoth = SD_BOTH;
constexpr int kNoSignal = 0;
void CloseSocket(Socket s) {
  ::closesocket(s);
}
// A static local initialiser runs once even when several threads arrive together. When the start
// failed, each later call returns kNoSocket as well.
Socket NewSocket() {
  // Winsock needs starting once per process; it stays up until the process ends.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(AF_INET, SOCK_STREAM, 0) : kNoSocket;
}
using AddressLength = int;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kShutBoth = SHUT_RDWR;
// With this flag, sending to a peer that hung up returns an error instead of raising SIGPIPE,
// which would end the test process. Winsock has no such signal, hence 0 there.
constexpr int kNoSignal = MSG_NOSIGNAL;
void CloseSocket(Socket s) {
  ::close(s);
}
Socket NewSocket() {
  // Close-on-exec keeps this socket out of programs the tests start, which could otherwise hold
  // the port open.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
using AddressLength = socklen_t;
#endif

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("loopback server: " + what);
}

#if EOLV_TEST_TLS
// The free function is a template argument, so the deleter has no state and the unique_ptr needs
// no function pointer at run time.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using SslCtx = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The certificate is passed as both issuer and subject, since it signs itself. The value "hash" is
// worked out from its public key, so the key must be set before this is called. X509_add_ext
// stores a copy, so ext still frees its own; -1 appends at the end.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || !X509_add_ext(cert, ext.get(), -1)) Fail("certificate extension");
}

File OpenForWrite(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) Fail("cannot write " + path.string());
  return file;
}
#else
// No TLS server in this build.
struct SSL_CTX;
#endif

// The announced body length of a request head, 0 when none.
std::size_t ContentLength(std::string_view head) {
  // The first CR LF found ends the request line, so only header lines are examined. For "POST /
  // HTTP/1.1", CR LF, "Content-Length: 5", pos goes from 15 to 17, the colon is at 14 within the
  // line, and stoull skips the space and gives 5.
  std::size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
    pos += 2;
    // The head arrives without its blank line, so the last header has no CR LF after it. find then
    // gives npos, and substr cuts the oversized count to what is left.
    std::string_view line = head.substr(pos, head.find("\r\n", pos) - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        ascii::EqualsIgnoringCase(line.substr(0, colon), "Content-Length")) {
      return std::stoull(std::string(line.substr(colon + 1)));
    }
  }
  return 0;
}

// One accepted connection, plain or TLS.
class Stream {
 public:
  // The TLS handshake runs here, on the worker's thread, so a slow client does not hold up Accept.
  // A failed handshake only clears Ok(), and Serve then reads nothing. Neither Stream nor the SSL
  // object closes fd; the Impl keeps it.
  Stream(Socket fd, [[maybe_unused]] SSL_CTX* ctx) : fd_(fd) {
#if EOLV_TEST_TLS
    if (!ctx) return;
    ssl_.reset(SSL_new(ctx));
    if (!ssl_ || SSL_set_fd(ssl_.get(), static_cast<int>(fd)) != 1 || SSL_accept(ssl_.get()) != 1) {
      ok_ = false;
      // OpenSSL's error queue belongs to the thread; stale entries could confuse a later call on
      // it.
      ERR_clear_error();
    }
#endif
  }
  bool Ok() const {
    return ok_;
  }
  long Read(char* buffer, std::size_t size) {
#if EOLV_TEST_TLS
    if (ssl_) return SSL_read(ssl_.get(), buffer, static_cast<int>(size));
#endif
    return ::recv(fd_, buffer, static_cast<int>(size), 0);
  }
  bool Write(std::string_view data) {
    // One send may take only part of the data, so the rest is offered again until nothing is left
    // or a send fails.
    while (!data.empty()) {
      long n = Send(data);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  long Send(std::string_view data) {
#if EOLV_TEST_TLS
    if (ssl_) return SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size()));
#endif
    return ::send(fd_, data.data(), static_cast<int>(data.size()), kNoSignal);
  }

  Socket fd_;
#if EOLV_TEST_TLS
  Ssl ssl_;
#endif
  bool ok_ = true;
};

// Reads one whole request (head and announced body); false at the end of the connection.
bool ReadRequest(Stream& stream, std::string& pending, std::string& request) {
  // TCP does not keep message borders: one read may bring part of a request, or the end of one and
  // the start of the next. pending therefore outlives the call, and what follows this request
  // stays in it. A connection that ends midway gives false, so a partial request is never
  // recorded.
  char buffer[65536];
  std::size_t headEnd;
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    long n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  // The 4 is the blank line's CR LF CR LF. With a head of 34 octets and an announced body of 5,
  // total is 34 + 4 + 5 = 43.
  std::size_t total = headEnd + 4 + ContentLength(std::string_view(pending).substr(0, headEnd));
  while (pending.size() < total) {
    long n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  request = pending.substr(0, total);
  pending.erase(0, total);
  return true;
}

}  // namespace

std::uint16_t ClosedPort() {
  // The port is left at 0, so the system picks a free one and getsockname reads it back. listen is
  // never called. Nothing reserves the number after the close, so it should be used soon.
  Socket fd = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  if (fd == kNoSocket || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  CloseSocket(fd);
  return ntohs(address.sin_port);
}

Reply HttpReply(int status, const std::string& reason, const std::string& contentType,
                const std::string& body, const std::string& extraHeaders) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  // extraHeaders comes directly before the CR LF that makes the blank line, so each of its lines
  // must bring its own ending. Status 200, "OK", no content type and body "hi" give the status
  // line, "Content-Length: 2", the blank line and "hi".
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n";
  return Reply{head + body, Reply::Action::Answer};
}

Reply SoapReply(const std::string& envelope) {
  return HttpReply(200, "OK", "text/xml; charset=utf-8", envelope);
}

std::string SoapEnvelope(const std::string& bodyXml) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>" +
         bodyXml + "</soapenv:Body></soapenv:Envelope>";
}

std::string RequestBody(const std::string& request) {
  std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string RequestHead(const std::string& request) {
  std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? request : request.substr(0, end + 4);
}

// ---- TestCertificate ---------------------------------------------------------------------
#if EOLV_TEST_TLS

TestCertificate::TestCertificate() : cert_(dir_ / "server.pem"), key_(dir_ / "server.key") {
  PKey key(EVP_EC_gen("P-256"));
  Cert cert(X509_new());
  if (!key || !cert) Fail("cannot make a key");
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial within eight octets when encoded, with no leading zero
  // octet: a first octet of 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  // Version numbers count from 0, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  // Validity starts an hour ago, which tolerates small clock differences, and ends 86400 seconds,
  // one day, from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(cert.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The signature covers the fields and extensions set above, so signing must come last.
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) Fail("cannot sign the certificate");
  // Both files are flushed and closed when these locals go, before the constructor returns. The
  // key is written without encryption.
  File certFile = OpenForWrite(cert_);
  File keyFile = OpenForWrite(key_);
  if (!PEM_write_X509(certFile.get(), cert.get()) ||
      !PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    Fail("cannot write the certificate");
  }
}
#endif

// ---- LoopbackServer ----------------------------------------------------------------------

struct LoopbackServer::Impl {
  Responder responder;
#if EOLV_TEST_TLS
  SslCtx ctx;
  SSL_CTX* Tls() const {
    return ctx.get();
  }
#else
  SSL_CTX* Tls() const {
    return nullptr;
  }
#endif
  Socket listenFd = kNoSocket;
  std::thread acceptor;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable stopped;
  std::vector<Socket> fds;
  std::vector<std::thread> workers;
  std::vector<std::string> requests;
  std::size_t connections = 0;

  void Accept() {
    while (!stopping) {
      Socket fd = ::accept(listenFd, nullptr, nullptr);
      if (fd == kNoSocket) return;
      std::lock_guard lock(mutex);
      // Checked again under the lock: the destructor sets stopping and shuts down the listed
      // sockets under the same lock. A new socket is thus either listed in time to be shut down or
      // closed here.
      if (stopping) {
        CloseSocket(fd);
        return;
      }
      fds.push_back(fd);
      ++connections;
      workers.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Runs until the client leaves, a write fails or a reply other than Answer comes. At the end fd
  // is only shut down, not closed: it is still listed in fds, and a closed number could be reused
  // by another socket that the destructor would then shut down.
  void Serve(Socket fd) {
    Stream stream(fd, Tls());
    std::string pending, request;
    while (stream.Ok() && ReadRequest(stream, pending, request)) {
      std::size_t index;
      {
        // The index and the stored request are taken in one locked step, so index n is always
        // requests[n], across connections too.
        std::lock_guard lock(mutex);
        index = requests.size();
        requests.push_back(request);
      }
      // Called without the lock, so workers on different connections may run the responder at the
      // same time; any state it shares needs its own guard.
      Reply reply = responder(request, index);
      if (!reply.octets.empty() && !stream.Write(reply.octets)) break;
      if (reply.action == Reply::Action::Answer) continue;
      if (reply.action == Reply::Action::Hang) {
        std::unique_lock lock(mutex);
        // Keeps the connection open and silent until the destructor sets stopping and notifies.
        stopped.wait(lock, [this] { return stopping.load(); });
      }
      break;
    }
    ::shutdown(fd, kShutBoth);
  }
};

LoopbackServer::LoopbackServer(Responder responder) {
  Start(std::move(responder), nullptr);
}

#if EOLV_TEST_TLS
LoopbackServer::LoopbackServer(Responder responder, const TestCertificate& certificate) {
  Start(std::move(responder), &certificate);
}
#endif

void LoopbackServer::Start(Responder responder,
                           [[maybe_unused]] const TestCertificate* certificate) {
  impl_ = std::make_unique<Impl>();
  impl_->responder = std::move(responder);
#if EOLV_TEST_TLS
  if (certificate) {
    // OpenSSL writes with plain write(): a client that hung up must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    tls_ = true;
    impl_->ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!impl_->ctx ||
        SSL_CTX_use_certificate_file(impl_->ctx.get(), certificate->CertFile().c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->ctx.get(), certificate->KeyFile().c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
      Fail("cannot load the test certificate");
    }
  }
#endif
  impl_->listenFd = NewSocket();
  if (impl_->listenFd == kNoSocket) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  AddressLength length = sizeof address;
  if (::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl_->listenFd, 64) != 0 ||
      ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseSocket(impl_->listenFd);
    Fail("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The socket already listens and port_ is set, so a client may connect as soon as the
  // constructor returns. The thread keeps this, so the server must stay at its address.
  impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // Setting stopping under the lock means a hanging worker cannot miss the wake-up between its
    // check and its wait. Shutting the sockets down ends blocked reads. The lock is released
    // before the joins, because Accept and Serve take it too.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    for (Socket fd : impl_->fds) ::shutdown(fd, kShutBoth);
#if defined(_WIN32)
    // A blocked accept() or recv() of Winsock returns on closing, not on shutdown().
    for (Socket fd : impl_->fds) CloseSocket(fd);
    impl_->fds.clear();
#endif
  }
  impl_->stopped.notify_all();
  ::shutdown(impl_->listenFd, kShutBoth);
#if defined(_WIN32)
  // The exchange leaves kNoSocket behind, so the last line does not close the socket twice.
  CloseSocket(std::exchange(impl_->listenFd, kNoSocket));
#endif
  // The acceptor goes first: it alone adds workers and sockets, so the loops after it need no
  // lock. Sockets are closed only once no worker uses them.
  impl_->acceptor.join();
  for (std::thread& worker : impl_->workers) worker.join();
  for (Socket fd : impl_->fds) CloseSocket(fd);
  if (impl_->listenFd != kNoSocket) CloseSocket(impl_->listenFd);
}

std::string LoopbackServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return (tls_ ? "https://" : "http://") + HostPort() + path;
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t LoopbackServer::Connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

LoopbackServer::Responder LoopbackServer::Always(Reply reply) {
  return [reply](const std::string&, std::size_t) { return reply; };
}

LoopbackServer::Responder LoopbackServer::InTurn(std::vector<Reply> replies) {
  // Needs at least one reply. With two, indexes 0 and 1 pick their own, and index 5 gives min(5,
  // 1) = 1, the last.
  return [replies](const std::string&, std::size_t index) {
    return replies[std::min(index, replies.size() - 1)];
  };
}

}  // namespace eolvestra::test
