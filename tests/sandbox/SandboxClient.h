#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "HttpServer.h"
#include "Service.h"
#include "Store.h"

namespace eolvestra::sandbox::test {

inline constexpr const char* kNs = "http://eolvestra.service.invalid";

using Params = std::vector<std::pair<std::string, std::string>>;

// A request envelope laid out as the library writes it (prefix SOAP-ENV, xsd and xsi
// declared, operation in the default namespace, trailing line feed).
std::string RequestEnvelope(std::string_view op, const Params& params);

struct Body {
  std::string contentType;
  std::string octets;
};
// Two parts, the same Content-Id on both, the TAB before boundary, no CRLF added after
// the envelope: the library's own framing.
Body LibraryMultipart(std::string_view envelope, std::string_view attachment);

struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
};

// How the library's transport splits a receiveDocument answer: the envelope text it
// hands on and the attachment it keeps.
std::pair<std::string, std::string> ClientSplit(const std::string& answer);

// Text of the <op>Return element, or of faultstring when the answer is a fault.
// Multipart answers are split as the library does first.
std::string ResultText(const Reply& reply);
std::string FaultText(const Reply& reply);
std::string ReceivedAttachment(const Reply& reply);

// What a development setup changes: faults on purpose, session lifetime, the log, HTTPS.
struct SandboxSetup {
  FaultPlan faults = {};
  int sessionTtlSeconds = 0;
  std::function<void(std::string_view)> log = {};
  std::string tlsCert = {}, tlsKey = {};
  std::optional<int> readTimeoutSeconds = {};  // the server's own when not given
};

// Log lines as the server writes them, kept for inspection.
struct LogLines {
  std::mutex mutex;
  std::condition_variable added;
  std::vector<std::string> lines;
  std::function<void(std::string_view)> Sink() {
    return [this](std::string_view line) { Add(line); };
  }
  void Add(std::string_view line);
  std::string Last();
  // The line after the first `count`, once written; empty when none comes within `wait`.
  std::string Line(std::size_t count, std::chrono::milliseconds wait);
};

// The service in-process on a free loopback port, over a fresh in-memory store.
class Sandbox {
 public:
  explicit Sandbox(std::string dbPath = ":memory:", std::string tlsCert = {},
                   std::string tlsKey = {});
  explicit Sandbox(const SandboxSetup& setup);
  ~Sandbox();

  int port() const { return port_; }
  Store& store() { return *store_; }

  Reply PostRaw(const std::string& path, const std::string& contentType, const std::string& body,
                const std::string& soapAction = {});
  // op with params, the attachment framed as the library frames it.
  Reply Call(std::string_view op, const Params& params, std::string_view attachment = "");
  std::string Login(const std::string& user = "demo", const std::string& password = "demo");
  Reply Get(const std::string& path);
  // Octets straight onto a TCP connection; returns all the server answers before it
  // closes the connection.
  std::string Raw(const std::string& request);

 private:
  void Start(const std::string& dbPath, ServerOptions options, int sessionTtlSeconds);

  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// One TCP connection to the sandbox, closed when destroyed.
class Connection {
 public:
  explicit Connection(int port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  bool Send(std::string_view octets);
  // The next whole answer on the connection; empty when it closes first.
  std::string ReadAnswer();

 private:
  int fd_ = -1;
  std::string pending_;  // octets read beyond the last answer
};

// A zip archive with stored (uncompressed) entries.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace eolvestra::sandbox::test
