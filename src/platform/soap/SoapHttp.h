#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/HttpBodySource.h"
#include "platform/soap/HttpRequestHeaders.h"

// The HTTP node of the SOAP client: one POST per call over one reused connection.
namespace eolvestra {

struct HttpProgressInfo {
  std::uint64_t sent = 0;
  std::uint64_t sendTotal = 0;
  std::uint64_t received = 0;
  std::uint64_t receiveTotal = 0;
};

struct HttpSettings {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds stallTimeout{60000};  // no octet moved for this long: fail
  std::chrono::milliseconds totalTimeout{0};      // the whole request; 0: no limit
  std::string caBundle;                           // empty: the system's CA store
};

// Takes an answer's body as it arrives, so that a large one need not be held whole.
class HttpAnswerSink {
 public:
  virtual ~HttpAnswerSink() = default;
  // Throws to stop the transfer; the failure then ends the call.
  virtual void Write(std::string_view octets) = 0;
  // The whole body has arrived: returns what stands for it from then on.
  virtual std::string Finish() = 0;
  // How many octets went on elsewhere instead of into what Finish returns, for the trace.
  virtual std::uint64_t PassedOn() const { return 0; }
};

// A request body in pieces sent one after the other, so that large octets need not be
// copied into one buffer. The pieces and the source must stay alive until Execute returns.
struct HttpBody {
  std::string_view head;
  std::string_view middle;
  HttpBodySource* source = nullptr;  // after `middle`, when set
  std::string_view tail;
  std::uint64_t size() const {
    return head.size() + middle.size() + (source ? source->Size() : 0) + tail.size();
  }
};

// Tells a trace what goes out and comes back, as it happens. Set for one request.
struct HttpTrace {
  std::function<void(std::string_view text)> info;  // the HTTP layer's notes
  // The start line and headers as sent, and the body they announce.
  std::function<void(std::string_view head, const HttpBody& body)> request;
  // The status line and headers as received, the body (possibly cut off) and its type.
  std::function<void(std::string_view head, std::string_view body, std::string_view contentType)>
      answer;
  // An answer body that went to a sink is shown as it came, not as the client reads it.
  bool wholeAnswers = false;
  explicit operator bool() const { return request || answer || info; }
};

struct HttpResponse {
  long status = 0;
  std::string statusText;
  std::string contentType;
  std::string body;
};

class THTTPReqResp {
 public:
  THTTPReqResp();
  ~THTTPReqResp();
  THTTPReqResp(const THTTPReqResp&) = delete;
  THTTPReqResp& operator=(const THTTPReqResp&) = delete;

  // A different URL closes the open connection, so the next request connects afresh; the
  // same URL keeps it alive.
  void SetURL(const std::string& url);
  const std::string& URL() const { return url_; }
  void SetSettings(HttpSettings settings);
  const HttpSettings& Settings() const { return settings_; }

  // Runs after the node has added SOAPAction and Content-Type, before the body is sent.
  std::function<void(THTTPReqResp&, HttpRequestHeaders&)> OnBeforePost;
  // Runs while data moves; returning false cancels the transfer.
  std::function<bool(const HttpProgressInfo&)> OnProgress;
  // Empty: nothing is traced.
  HttpTrace Trace;

  // Posts `body` with the SOAPAction header (`soapAction` without quotes) and returns the
  // answer. Throws ESOAPHTTPException for the HTTP-level failures. With `answer` set, the
  // answer's body goes to it as it arrives, and the returned body is what its Finish gives
  // once the answer passed the checks.
  HttpResponse Execute(const std::string& soapAction, const HttpBody& body,
                       HttpAnswerSink* answer = nullptr);

 private:
  struct Curl;
  // Execute's three steps: the handle and the request set up, the transfer, and the
  // answer checked and taken.
  void Prepare(const std::string& soapAction, const HttpBody& body, HttpAnswerSink* answer,
               std::string& joined);
  int Perform();
  HttpResponse Check(int curlCode, const std::string& soapAction, HttpAnswerSink* answer);
  void PrepareHeaders(const std::string& soapAction);
  long CheckStatusAndType();
  void CheckScheme() const;
  Curl& Handle();
  void ApplySettings(Curl& curl) const;
  [[noreturn]] void RaiseTransferFailure(int curlCode, const std::string& soapAction);
  void TraceAnswer(std::string_view body) noexcept;
  std::string url_;
  HttpSettings settings_;
  HttpRequestHeaders headers_;
  std::unique_ptr<Curl> curl_;
};

}  // namespace eolvestra
