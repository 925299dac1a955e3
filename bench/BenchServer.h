#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A small keep-alive HTTP/1.1 server on 127.0.0.1 for the benchmarks. It answers every
// request with prebuilt octets chosen by the request's SOAPAction and reads request bodies
// into one scratch buffer, so it stays fast and small whatever the client sends. Unlike
// the test recorder it keeps only the first small request of each SOAPAction, for the
// baselines to replay.
namespace eolvestra::bench {

// The status line and headers of an answer whose body has `length` octets.
inline std::string HttpHead(std::string_view contentType, std::uint64_t length) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: ";
  out.append(contentType);
  out += "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  return out;
}

// A whole HTTP answer with Content-Length.
inline std::string HttpAnswer(std::string_view contentType, std::string_view body) {
  std::string out = HttpHead(contentType, body.size());
  out.append(body);
  return out;
}

inline std::string SoapAnswerEnvelope(std::string_view operation, std::string_view result) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soapenv:Body><";
  out.append(operation).append("Response xmlns=\"urn:bench\"><");
  out.append(operation).append("Return>").append(result).append("</");
  out.append(operation).append("Return></").append(operation).append("Response>");
  out += "</soapenv:Body></soapenv:Envelope>";
  return out;
}

// An answer too large to hold: `head`, then `count` copies of `block`, each with its number
// in its first eight octets (StampBlock), then `tail`.
struct RepeatedAnswer {
  std::string head;
  std::string block;
  std::uint64_t count = 0;
  std::string tail;
};

// Block `number` of a RepeatedAnswer, written over `block`.
inline void StampBlock(std::string& block, std::uint64_t number) {
  for (std::size_t i = 0; i < 8 && i < block.size(); ++i) {
    block[i] = static_cast<char>(number >> (8 * i));
  }
}

struct Request {
  std::string head;  // request line and headers, up to and including the blank line
  std::string body;  // kept only for the first request
};

class BenchServer {
 public:
  // Picks the answer for a request by its SOAPAction value (without quotes).
  using Answers = std::function<const std::string&(std::string_view soapAction)>;

  // Those actions for which `repeated` gives an answer are answered with it instead.
  using RepeatedAnswers = std::function<const RepeatedAnswer*(std::string_view soapAction)>;

  // Those actions for which `byBody` gives an answer, given the request's body (a small
  // one), are answered with it.
  using BodyAnswers =
      std::function<const std::string*(std::string_view soapAction, std::string_view body)>;

  explicit BenchServer(Answers answers, RepeatedAnswers repeated = {}, BodyAnswers byBody = {})
      : answers_(std::move(answers)), repeated_(std::move(repeated)), byBody_(std::move(byBody)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ::close(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~BenchServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  // The first request with this SOAPAction, as it arrived (empty head if none yet).
  Request Captured(std::string_view soapAction) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [action, request] : captured_) {
      if (action == soapAction) return request;
    }
    return {};
  }
  std::size_t Connections() const { return connectionCount_; }

 private:
  bool HasCaptured(std::string_view soapAction) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(captured_.begin(), captured_.end(),
                       [&](const auto& item) { return item.first == soapAction; });
  }

  void AcceptLoop() {
    while (!stopping_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard<std::mutex> lock(mutex_);
      ++connectionCount_;
      connections_.push_back(fd);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  static bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  static bool SendRepeated(int fd, const RepeatedAnswer& answer) {
    std::string block = answer.block;
    if (!SendAll(fd, answer.head)) return false;
    for (std::uint64_t n = 0; n < answer.count; ++n) {
      StampBlock(block, n);
      if (!SendAll(fd, block)) return false;
    }
    return SendAll(fd, answer.tail);
  }

  static std::string_view HeaderValue(std::string_view head, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
      pos += 2;
      std::string_view line = head.substr(pos, head.find("\r\n", pos) - pos);
      if (line.size() > name.size() && line[name.size()] == ':' &&
          std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        std::string_view value = line.substr(name.size() + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
          value.remove_prefix(1);
        return value;
      }
    }
    return {};
  }

  void Serve(int fd) {
    std::vector<char> scratch(1 << 20);
    std::string pending;  // octets read past the current request's head
    for (;;) {
      std::size_t headEnd;
      while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::recv(fd, scratch.data(), scratch.size(), 0);
        if (got <= 0) return Close(fd);
        pending.append(scratch.data(), static_cast<std::size_t>(got));
      }
      std::string head = pending.substr(0, headEnd + 4);
      pending.erase(0, headEnd + 4);
      std::string_view action = HeaderValue(head, "SOAPAction");
      if (action.size() >= 2 && action.front() == '"') action = action.substr(1, action.size() - 2);
      std::uint64_t length =
          std::strtoull(std::string(HeaderValue(head, "Content-Length")).c_str(), nullptr, 10);
      if (HeaderValue(head, "Expect").starts_with("100")) {
        if (!SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return Close(fd);
      }
      const bool capture = length <= kKeptBodyLimit && !HasCaptured(action);
      const bool keep = length <= kKeptBodyLimit && (capture || byBody_);
      std::string body;
      std::uint64_t fromPending = std::min<std::uint64_t>(length, pending.size());
      if (keep) body.assign(pending, 0, fromPending);
      pending.erase(0, fromPending);
      for (std::uint64_t left = length - fromPending; left > 0;) {
        ssize_t got = ::recv(fd, scratch.data(), std::min<std::uint64_t>(left, scratch.size()), 0);
        if (got <= 0) return Close(fd);
        if (keep) body.append(scratch.data(), static_cast<std::size_t>(got));
        left -= static_cast<std::uint64_t>(got);
      }
      const std::string* chosen = byBody_ && keep ? byBody_(action, body) : nullptr;
      if (capture) Store(std::string(action), {std::move(head), std::move(body)});
      const RepeatedAnswer* repeated = repeated_ ? repeated_(action) : nullptr;
      if (!(chosen       ? SendAll(fd, *chosen)
            : repeated ? SendRepeated(fd, *repeated)
                       : SendAll(fd, answers_(action)))) {
        return Close(fd);
      }
    }
  }

  // Only the first request of each action is kept, and only a small one.
  static constexpr std::uint64_t kKeptBodyLimit = 1 << 20;
  void Store(std::string action, Request request) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : captured_) {
      if (item.first == action) return;  // another connection got there first
    }
    captured_.emplace_back(std::move(action), std::move(request));
  }

  void Close(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(connections_, fd);
    ::close(fd);
  }

  Answers answers_;
  RepeatedAnswers repeated_;
  BodyAnswers byBody_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  std::vector<std::pair<std::string, Request>> captured_;
  std::atomic<std::size_t> connectionCount_{0};
};

}  // namespace eolvestra::bench
