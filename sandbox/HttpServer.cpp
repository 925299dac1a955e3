#include "HttpServer.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "Fault.h"
#include "Mime.h"
#include "Service.h"
#include "SoapMessage.h"
#include "Wsdl.h"

namespace eolvestra::sandbox {
namespace {

constexpr size_t kMaxRequestSize = 256u * 1024 * 1024;
constexpr const char* kXmlType = "text/xml; charset=utf-8";

// cpp-httplib only says that binding failed; ask the system why.
std::string BindFailureReason(const std::string& host, int port) {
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
  std::string reason =
      bind(fd, found->ai_addr, found->ai_addrlen) == 0 ? "unknown reason" : std::strerror(errno);
  close(fd);
  return reason;
}

void SetFault(httplib::Response& res, const Fault& fault) {
  res.status = 500;
  res.set_content(BuildFault(fault), kXmlType);
}

std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

HttpServer::HttpServer(Service& service, ServerOptions options)
    : service_(service), options_(std::move(options)) {
  if (tls()) {
    auto ssl =
        std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
    if (!ssl->is_valid()) {
      throw eolvestra::Error("Cannot load the TLS certificate \"" + options_.tlsCert +
                             "\" with the key \"" + options_.tlsKey + "\"");
    }
    server_ = std::move(ssl);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_payload_max_length(kMaxRequestSize);
  server_->set_keep_alive_timeout(options_.keepAliveSeconds);
  // cpp-httplib's default adds SO_REUSEPORT, which would let a second sandbox share a port
  // that is already in use instead of failing.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  auto post = [this](const httplib::Request& req, httplib::Response& res) { Post(req, res); };
  server_->Post(std::string(kServicePath), post);
  server_->Post(std::string(kProductionPath), post);
  auto wsdl = [this](const httplib::Request& req, httplib::Response& res) { Wsdl(req, res); };
  server_->Get(std::string(kWsdlPath), wsdl);
  server_->Get(std::string(kServicePath), wsdl);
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

HttpServer::~HttpServer() {
  Stop();
}

int HttpServer::Bind(const std::string& host, int port) {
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

void HttpServer::Run() {
  started_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  finished_ = true;
}

void HttpServer::Stop() {
  stopRequested_ = true;
  if (!started_) return;
  // listen_after_bind marks itself running a moment after Run begins; a stop before
  // that would be lost.
  while (!finished_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
}

std::string HttpServer::BaseUrl() const {
  return std::string(tls() ? "https" : "http") + "://" + HostForUrl(host_) + ":" +
         std::to_string(port_);
}

void HttpServer::Post(const httplib::Request& req, httplib::Response& res) {
  std::string operation = "-";
  try {
    RequestBody body = ReadRequestBody(req.get_header_value("Content-Type"), req.body);
    SoapCall call =
        ReadSoapCall(body.envelope, options_.serviceNamespace, req.get_header_value("SOAPAction"));
    operation = call.operation().name;
    Answer answer = service_.Handle(call, body.attachment);
    std::string envelope =
        BuildResponse(call.operation(), answer.result, options_.serviceNamespace);
    if (answer.attachment) {
      MultipartAnswer multipart =
          BuildMultipartAnswer(envelope, *answer.attachment, answer.attachmentId);
      res.set_content(multipart.body, multipart.contentType);
    } else {
      res.set_content(envelope, kXmlType);
    }
    res.status = 200;
  } catch (const Fault& fault) {
    SetFault(res, fault);
  } catch (const std::bad_alloc&) {
    SetFault(res, Fault(Fault::Code::Server, "Out of memory"));
  } catch (const std::exception& e) {
    SetFault(res, Fault(Fault::Code::Server, std::string("Internal error: ") + e.what()));
  }
  Log(req, operation, res.status);
}

void HttpServer::Wsdl(const httplib::Request& req, httplib::Response& res) {
  if (req.path == kServicePath && !req.has_param("wsdl")) {
    SetFault(res, Fault(Fault::Code::Client, "Send SOAP requests to this address with POST"));
    res.status = 405;
  } else {
    res.set_content(BuildWsdl(options_.serviceNamespace, BaseUrl() + std::string(kServicePath)),
                    kXmlType);
    res.status = 200;
  }
  Log(req, "wsdl", res.status);
}

// Failures that cpp-httplib answers itself (no route, oversized or malformed request)
// still get a SOAP fault; answers that already carry one are left alone.
int HttpServer::HandleError(const httplib::Request& req, httplib::Response& res) {
  if (!res.body.empty()) return 0;
  std::string text;
  switch (res.status) {
    case 404:
      text = "No service at " + req.path;
      break;
    case 413:
      text = "The request is larger than " + std::to_string(kMaxRequestSize) + " octets";
      break;
    default:
      text = "HTTP error " + std::to_string(res.status);
  }
  res.set_content(BuildFault(Fault(Fault::Code::Client, text)), kXmlType);
  Log(req, "-", res.status);
  return 1;
}

void HttpServer::Log(const httplib::Request& req, std::string_view operation, int status) {
  if (!options_.log) return;
  std::string line =
      req.method + " " + req.path + " " + std::string(operation) + " " + std::to_string(status);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32) c = '?';  // no forged log lines
  }
  options_.log(line);
}

}  // namespace eolvestra::sandbox
