#include "HttpServer.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <regex>
#include <thread>

#include "ConnectionThreads.h"
#include "Fault.h"
#include "Mime.h"
#include "Service.h"
#include "SoapMessage.h"
#include "TlsHandshakes.h"
#include "Wsdl.h"

namespace eolvestra::sandbox {
namespace {

constexpr size_t kMaxRequestSize = 256u * 1024 * 1024;
constexpr const char* kXmlType = "text/xml; charset=utf-8";

// cpp-httplib only says that binding failed; ask the system why.
std::string BindFailureReason(const std::string& host, int port) {
  // Repeats the bind on the first address found, just to read its error. If the port has become
  // free in the meantime this bind succeeds, and the reason stays unknown.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return gai_strerror(rc);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd < 0) return std::strerror(errno);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The error text is taken before close, which may overwrite errno.
  std::string reason =
      bind(fd, found->ai_addr, found->ai_addrlen) == 0 ? "unknown reason" : std::strerror(errno);
  close(fd);
  return reason;
}

// Set as a request starts being read; the log line measures from here. Each request is
// read, routed and answered on one worker thread.
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

// SOAP 1.1 over HTTP sends faults with status 500. A caller that wants another status has to set
// it afterwards, as NotAllowed does.
void SetFault(httplib::Response& res, const Fault& fault) {
  res.status = 500;
  res.set_content(BuildFault(fault), kXmlType);
}

// The answer's head and first half go out, then the connection closes: a peer that
// vanished mid-answer.
void SetCutOffContent(httplib::Response& res, std::string body, const std::string& type) {
  auto octets = std::make_shared<std::string>(std::move(body));
  // The full size is announced but only half is written, so the client can tell that the answer is
  // incomplete. Returning false makes cpp-httplib give up the connection. The provider runs after
  // the handler has returned, which is why it shares ownership of the octets.
  res.set_content_provider(octets->size(), type,
                           [octets](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset == 0) sink.write(octets->data(), octets->size() / 2);
                             return false;
                           });
}

std::string UtcTimestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms.count()));
  return text;
}

std::string Milliseconds(std::chrono::steady_clock::duration took) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms",
                std::chrono::duration<double, std::milli>(took).count());
  return text;
}

// Only a plain host name or address with a port in range goes into the WSDL: a name of at
// most 253 characters in labels of at most 63, or an IPv6 address in brackets.
bool IsHostHeader(const std::string& host) {
  static const std::regex form(
      R"((\[[0-9A-Fa-f:.]{2,45}\]|[A-Za-z0-9-]{1,63}(\.[A-Za-z0-9-]{1,63})*\.?)(:([0-9]{1,5}))?)");
  constexpr std::size_t kLongest = 253 + 6;  // the name, a colon and five digits
  std::smatch parts;
  if (host.size() > kLongest || !std::regex_match(host, parts, form) || parts[1].length() > 253) {
    return false;
  }
  if (!parts[4].matched) return true;
  const unsigned long port = std::stoul(parts[4].str());
  return port >= 1 && port <= 65535;
}

// A colon means an IPv6 address, which needs brackets to keep it apart from the port: "::1"
// becomes "[::1]".
std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

HttpServer::HttpServer(Service& service, ServerOptions options)
    : service_(service), options_(std::move(options)), faults_(options_.faults) {
  if (tls()) {
    auto ssl =
        std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
    if (!ssl->is_valid()) {
      throw eolvestra::Error("Cannot load the TLS certificate \"" + options_.tlsCert +
                             "\" with the key \"" + options_.tlsKey + "\"");
    }
    if (options_.log) {
      handshakes_ = std::make_unique<HandshakeWatch>(
          ssl->ssl_context(), options_.readTimeoutSeconds,
          [this](const FailedHandshake& failure) { LogHandshake(failure); });
    }
    server_ = std::move(ssl);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_payload_max_length(kMaxRequestSize);
  server_->set_keep_alive_timeout(options_.keepAliveSeconds);
  // A client reuses its connection for as many requests as it likes: closing it every few
  // requests costs each client a new connection and its slow start.
  server_->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  // The head and the body of an answer go out in two writes; without this the second waits
  // for the client's delayed acknowledgement of the first.
  server_->set_tcp_nodelay(true);
  server_->set_read_timeout(options_.readTimeoutSeconds);
  server_->set_write_timeout(options_.readTimeoutSeconds);
  // cpp-httplib takes ownership of the queue it is handed.
  server_->new_task_queue = [limit = options_.maxConnections] {
    return new ConnectionThreads(limit);
  };
  // cpp-httplib's default adds SO_REUSEPORT, which would let a second sandbox share a port
  // that is already in use instead of failing.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto post = [this](const httplib::Request& req, httplib::Response& res) { Post(req, res); };
  auto wsdl = [this](const httplib::Request& req, httplib::Response& res) { Wsdl(req, res); };
  auto refuse = [this](const httplib::Request& req, httplib::Response& res) {
    NotAllowed(req, res);
  };
  // Refused before any body is read, which a client may not even send.
  auto refuseUnread = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader&) {
    res.set_header("Connection", "close");
    NotAllowed(req, res);
  };
  for (std::string_view path : {kServicePath, kProductionPath}) {
    std::string p(path);
    server_->Post(p, post);
    server_->Get(p, wsdl);
    server_->Put(p, refuseUnread);
    server_->Patch(p, refuseUnread);
    server_->Delete(p, refuseUnread);
    server_->Options(p, refuse);
  }
  server_->Get(std::string(kWsdlPath), wsdl);
  server_->set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        return HandleError(req, res) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
      }));
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        SetFault(res, Fault(Fault::Code::Server, "Internal error"));
      });
}

// Stop asks the server to end but does not wait for Run to return, so a thread inside Run must be
// joined before the object is destroyed.
HttpServer::~HttpServer() {
  Stop();
}

int HttpServer::Bind(const std::string& host, int port) {
  // Port 0 lets the system choose one, and the chosen number is stored and returned. Both ways of
  // binding report failure as a value below 1.
  int bound =
      port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    throw eolvestra::Error("Cannot listen on " + HostForUrl(host) + ":" + std::to_string(port) +
                           ": " + BindFailureReason(host, port));
  }
  host_ = host;
  port_ = bound;
  return bound;
}

// Run sets started_ before it reads stopRequested_, and Stop does the reverse. Whichever comes
// second therefore notices the other: Run skips listening, or Stop goes on to halt the server.
// Setting finished_ at the end releases a Stop that is still waiting for the server to come up.
void HttpServer::Run() {
  started_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  finished_ = true;
}

void HttpServer::Stop() {
  {
    // Setting the flag under the mutex keeps a thread in Delay from testing it, missing the
    // notification and then sleeping for the full time.
    std::lock_guard lock(stopMutex_);
    stopRequested_ = true;
  }
  stopping_.notify_all();
  // Nothing is listening yet; a later Run sees the flag and returns at once.
  if (!started_) return;
  // listen_after_bind marks itself running a moment after Run begins; a stop before
  // that would be lost.
  while (!finished_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
}

// Meaningful only after Bind, which fills in host_ and the actual port.
std::string HttpServer::BaseUrl() const {
  return std::string(tls() ? "https" : "http") + "://" + HostForUrl(host_) + ":" +
         std::to_string(port_);
}

// The outcome is passed by reference, so the operation and note that Respond recorded before
// throwing still reach the log. Fault is caught first to keep its own code and text; other
// exceptions become Server faults.
void HttpServer::Post(const httplib::Request& req, httplib::Response& res) {
  Outcome outcome;
  try {
    Respond(req, res, outcome);
  } catch (const Fault& fault) {
    SetFault(res, fault);
    outcome.fault = fault.what();
  } catch (const std::bad_alloc&) {
    SetFault(res, Fault(Fault::Code::Server, "Out of memory"));
    outcome.fault = "Out of memory";
  } catch (const std::exception& e) {
    outcome.fault = std::string("Internal error: ") + e.what();
    SetFault(res, Fault(Fault::Code::Server, outcome.fault));
  }
  Log(req, res, outcome);
}

void HttpServer::Respond(const httplib::Request& req, httplib::Response& res, Outcome& outcome) {
  Delay();
  RequestBody body = ReadRequestBody(req.get_header_value("Content-Type"), req.body);
  SoapCall call =
      ReadSoapCall(body.envelope, options_.serviceNamespace, req.get_header_value("SOAPAction"));
  outcome.operation = call.operation().name;
  if (std::optional<std::string> text = faults_.TakeFailure(outcome.operation)) {
    outcome.note = "injected";
    throw Fault(Fault::Code::Server, *text);
  }
  Answer answer = service_.Handle(call, TakeAttachment(body, call.DocumentReference()));
  std::string content, type = kXmlType;
  if (answer.attachment) {
    MultipartAnswer multipart = BuildMultipartAnswer(
        BuildDocumentResponse(call.operation(), answer.attachmentId, options_.serviceNamespace),
        *answer.attachment, answer.attachmentId);
    content = std::move(multipart.body);
    type = std::move(multipart.contentType);
  } else {
    content = BuildResponse(call.operation(), answer.result, options_.serviceNamespace);
  }
  res.status = 200;
  if (faults_.Drops(outcome.operation)) {
    outcome.note = "dropped";
    SetCutOffContent(res, std::move(content), type);
  } else {
    res.set_content(content, type);
  }
}

void HttpServer::Delay() {
  if (faults_.delayMs() <= 0) return;
  // A stop ends the wait, so that a delayed answer does not hold up shutting down.
  std::unique_lock lock(stopMutex_);
  // The wait releases the mutex, so several requests can be delayed at the same time. The
  // predicate ignores spurious wake-ups and ends the wait at once if a stop was requested earlier.
  stopping_.wait_for(lock, std::chrono::milliseconds(faults_.delayMs()),
                     [this] { return stopRequested_.load(); });
}

void HttpServer::Wsdl(const httplib::Request& req, httplib::Response& res) {
  Outcome outcome;
  outcome.operation = "wsdl";
  // The WSDL path needs no query, while the service paths answer a GET only with the "wsdl"
  // parameter.
  if (req.path != kWsdlPath && !req.has_param("wsdl")) {
    NotAllowed(req, res);
    return;
  }
  // A WSDL fetched from a service path names that same path; the separate WSDL path names
  // kServicePath.
  std::string_view service = req.path == kWsdlPath ? kServicePath : std::string_view(req.path);
  res.set_content(BuildWsdl(options_.serviceNamespace, AddressFor(req, service)), kXmlType);
  res.status = 200;
  Log(req, res, outcome);
}

void HttpServer::NotAllowed(const httplib::Request& req, httplib::Response& res) {
  Outcome outcome;
  outcome.fault = "Send SOAP requests to this address with POST";
  SetFault(res, Fault(Fault::Code::Client, outcome.fault));
  // Replaces the 500 from SetFault. The body is already filled, so HandleError leaves this answer
  // alone.
  res.status = 405;
  res.set_header("Allow", "POST");
  Log(req, res, outcome);
}

// Prefers the host the client itself used, which it can evidently reach, and falls back to the
// bound address when the header is absent or malformed.
std::string HttpServer::AddressFor(const httplib::Request& req, std::string_view path) const {
  std::string host = req.get_header_value("Host");
  std::string base =
      IsHostHeader(host) ? std::string(tls() ? "https" : "http") + "://" + host : BaseUrl();
  return base + std::string(path);
}

// Failures that cpp-httplib answers itself (no route, oversized or malformed request)
// still get a SOAP fault; answers that already carry one are left alone.
int HttpServer::HandleError(const httplib::Request& req, httplib::Response& res) {
  // Answers made by SetFault arrive here too because of their error status; their body marks them
  // as finished and already dealt with.
  if (!res.body.empty()) return 0;
  Outcome outcome;
  switch (res.status) {
    case 404:
      outcome.fault = "No service at " + req.path;
      break;
    case 413:
      outcome.fault = "The request is larger than " + std::to_string(kMaxRequestSize) + " octets";
      break;
    default:
      outcome.fault = "HTTP error " + std::to_string(res.status);
  }
  res.set_content(BuildFault(Fault(Fault::Code::Client, outcome.fault)), kXmlType);
  Log(req, res, outcome);
  return 1;
}

// "2026-12-24T14:20:01.123Z 127.0.0.1:50412 POST /EOlvestra login 500 3.2 ms "Invalid
// user name or password"", with "(injected)" or "(dropped)" after faults made on purpose.
void HttpServer::Log(const httplib::Request& req, const httplib::Response& res,
                     const Outcome& outcome) {
  std::optional<Clock::time_point> start = std::exchange(requestStart, std::nullopt);
  if (!options_.log) return;
  std::string line = HostForUrl(req.remote_addr) + ":" + std::to_string(req.remote_port) + " " +
                     req.method + " " + req.path + " " + outcome.operation + " " +
                     std::to_string(res.status) + " " +
                     (start ? Milliseconds(Clock::now() - *start) : "-");
  if (!outcome.fault.empty()) line += " \"" + outcome.fault + "\"";
  if (outcome.note) line += std::string(" (") + outcome.note + ")";
  WriteLog(std::move(line));
}

// "2026-12-24T14:20:01.123Z 127.0.0.1:50412 - - tls - 0.2 ms "Plain HTTP request on the
// HTTPS port"": no method, path or status, since no request was read.
void HttpServer::LogHandshake(const FailedHandshake& failure) {
  const std::string client = failure.address.empty()
                                 ? "-"
                                 : HostForUrl(failure.address) + ":" + std::to_string(failure.port);
  WriteLog(client + " - - tls - " + Milliseconds(failure.took) + " \"" + failure.reason + "\"");
}

void HttpServer::WriteLog(std::string line) {
  line = UtcTimestamp() + " " + line;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32) c = '?';  // no forged log lines
  }
  options_.log(line);
}

}  // namespace eolvestra::sandbox
