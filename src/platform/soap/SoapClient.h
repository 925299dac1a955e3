#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/os/SecureZero.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/SoapHttp.h"
#include "platform/soap/SoapTrace.h"

// The SOAP client: writes the document-style request envelope, runs the hooks, posts it
// through its HTTP node and reads the answer envelope.
namespace eolvestra {

// How an invokable interface was registered.
struct SoapInterfaceRegistration {
  std::string serviceNamespace;
  std::string soapActionTemplate = "%operationName%";
};

// One parameter of a call: a text (wide), an Integer or a Boolean.
struct SoapParam {
  std::string name;
  std::variant<std::u16string, std::int32_t, bool> value;
  bool secret = false;  // a password or the session identifier: masked in a trace
};

// Character data as the envelope writer puts it: markup characters and CR escaped.
void AppendXmlEscaped(std::string& out, std::string_view text);

// The request envelope as UTF-8 octets, ending with CR LF.
std::string BuildSoapEnvelope(const std::string& serviceNamespace, std::string_view operation,
                              const std::vector<SoapParam>& params);

// The result element of an answer envelope; `present` is false for an empty Body or a
// response element without children.
struct SoapResult {
  bool present = false;
  bool nil = true;
  std::string text;  // UTF-8
};

// Reads an answer envelope (octets); raises ERemotableException for a fault and
// ESOAPDomConvertError for a malformed envelope.
SoapResult ReadSoapResponse(std::string_view envelope);

// The "boundary" parameter of a multipart/related Content-Type; empty for any other type.
std::string BoundaryOf(std::string_view contentType);

// The envelope inside a multipart body: the content of its first part.
std::string_view FirstMimePart(std::string_view body, std::string_view boundary);

// A request as it goes out: `text`, then `borrowed` octets that their owner keeps alive
// until the call returns (sent without a copy), then the octets of `streamed` (read as they
// go out; kept alive by its owner too), then `tail`. With `answer` set (kept alive by its
// owner), the answer's body goes to it as it arrives, and what its Finish returns is the
// body the client reads on, OnAfterExecute first.
struct SoapRequest {
  std::string text;
  std::string_view borrowed;
  HttpBodySource* streamed = nullptr;
  std::string tail;
  HttpAnswerSink* answer = nullptr;
};

class THTTPRIO {
 public:
  using BeforeExecuteHook =
      std::function<void(const std::string& methodName, SoapRequest& request)>;
  using AfterExecuteHook =
      std::function<void(const std::string& methodName, std::string& response)>;

  explicit THTTPRIO(SoapInterfaceRegistration registration);

  // Run after the envelope is built (may replace it) and after the whole answer is read
  // (may rewrite it), in that order around the HTTP node's OnBeforePost.
  BeforeExecuteHook OnBeforeExecute;
  AfterExecuteHook OnAfterExecute;

  THTTPReqResp& HTTPWebNode() { return http_; }
  // Every later call goes to the trace; an empty handler ends it. `secretValues` (UTF-8)
  // are masked in every call beside the call's own secret parameters.
  void SetTrace(TraceHandler handler, TraceOptions options,
                std::vector<std::string> secretValues = {}) {
    traceHandler_ = std::move(handler);
    traceOptions_ = options;
    for (std::string& value : traceSecretValues_) ClearSecret(value);
    traceSecretValues_ = std::move(secretValues);
  }
  void SetURL(const std::string& url) { http_.SetURL(url); }
  const std::string& URL() const { return http_.URL(); }

  // `secretResult`: the answer's result is masked in a trace (a session identifier).
  std::u16string InvokeText(const std::string& operation, const std::vector<SoapParam>& params,
                            bool secretResult = false);
  std::int32_t InvokeInteger(const std::string& operation, const std::vector<SoapParam>& params);

 private:
  SoapResult Invoke(const std::string& operation, const std::vector<SoapParam>& params,
                    bool secretResult);
  SoapInterfaceRegistration registration_;
  TraceHandler traceHandler_;
  TraceOptions traceOptions_;
  std::vector<std::string> traceSecretValues_;
  THTTPReqResp http_;
};

}  // namespace eolvestra
