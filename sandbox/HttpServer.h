#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "FaultInjection.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace eolvestra::sandbox {

class HandshakeWatch;
struct FailedHandshake;
class Service;

struct ServerOptions {
  std::string serviceNamespace;
  // Both set: HTTPS with this certificate and key (PEM files).
  std::string tlsCert, tlsKey;
  // One line per request (time, client, method, path, operation, status, duration, fault
  // text), and one per failed TLS handshake; never parameters, session identifiers or
  // document contents.
  std::function<void(std::string_view)> log;
  FaultPlan faults = {};
  // How long an idle kept-alive connection stays open; stopping waits for it.
  int keepAliveSeconds = 5;
  // A client that sends nothing for this long loses its connection.
  int readTimeoutSeconds = 5;
  // Connections served at once; more wait until one ends.
  std::size_t maxConnections = 128;
};

inline constexpr std::string_view kServicePath = "/quveolvestra/services/EOlvestra";
inline constexpr std::string_view kProductionPath = "/EOlvestra";
inline constexpr std::string_view kWsdlPath =
    "/quveolvestra/services/EOlvestra/wsdl/EOlvestra.wsdl";

// The HTTP face of the service: both POST paths, the WSDL, faults for every failure.
class HttpServer {
 public:
  HttpServer(Service& service, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Port 0 picks a free port. Returns the bound port; throws Error naming the reason.
  int Bind(const std::string& host, int port);
  // Serves until Stop; returns at once if Stop came first.
  void Run();
  // Safe from any thread, before, during or after Run.
  void Stop();

  bool tls() const { return !options_.tlsCert.empty(); }
  std::string BaseUrl() const;

 private:
  using Clock = std::chrono::steady_clock;
  // What the log line says about one request besides what the request itself shows.
  struct Outcome {
    std::string operation = "-";
    std::string fault;
    const char* note = nullptr;
  };

  void Post(const httplib::Request& req, httplib::Response& res);
  void Respond(const httplib::Request& req, httplib::Response& res, Outcome& outcome);
  void Wsdl(const httplib::Request& req, httplib::Response& res);
  void NotAllowed(const httplib::Request& req, httplib::Response& res);
  int HandleError(const httplib::Request& req, httplib::Response& res);
  // The WSDL's service address: the host the client asked for, else the bound one.
  std::string AddressFor(const httplib::Request& req, std::string_view path) const;
  void Delay();
  void Log(const httplib::Request& req, const httplib::Response& res, const Outcome& outcome);
  void LogHandshake(const FailedHandshake& failure);
  void WriteLog(std::string line);

  Service& service_;
  ServerOptions options_;
  FaultInjector faults_;
  std::mutex stopMutex_;
  std::condition_variable stopping_;
  // Before server_: its connections report to it until they are gone.
  std::unique_ptr<HandshakeWatch> handshakes_;
  std::unique_ptr<httplib::Server> server_;
  std::string host_;
  int port_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopRequested_{false};
};

}  // namespace eolvestra::sandbox
