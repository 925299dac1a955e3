#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/soap/SoapClient.h"
#include "service/LibraryState.h"
#include "service/MultipartSplitter.h"
#include "service/USOAPSendReceive.h"

// The attachment transport: every request goes out as a two-part multipart/related body
// (the envelope, then the attachment slot), and the document of a receiveDocument answer
// is taken out of the answer as it arrives, before the SOAP client reads it.
namespace eolvestra {

// The local time as "yyyymmdd.hhnnsszzz".
std::string TimeStamp();

class TSOAPAtt {
 public:
  TSOAPAtt();
  TSOAPAtt(const TSOAPAtt&) = delete;
  TSOAPAtt& operator=(const TSOAPAtt&) = delete;

  void SetAttachment(std::string text) {
    AttachmentText = std::move(text);
    AttachmentSource_ = nullptr;
  }
  // The slot then holds octets read from `source` as the request goes out; the caller keeps
  // it alive until the call returns. Emptied like the text after every answer.
  void SetAttachmentSource(HttpBodySource* source) {
    AttachmentText = std::string();
    AttachmentSource_ = source;
  }
  // Hands the slot's octets over without a copy and leaves it empty.
  std::string GetAttachment() { return std::exchange(AttachmentText, std::string()); }
  // The document of a receiveDocument answer then goes to `sink` as it arrives, in place of
  // the slot; the caller keeps it alive until the call returns. Null restores the slot and
  // drops whatever a failed call left half received.
  void SetReceiveSink(AttachmentSink* sink);

  THTTPRIO& HTTPRIO() { return *HTTPRIO_; }

  // Told about every step of a transfer; returning false cancels it.
  ProgressHandler OnProgress;

  // The client's hooks, in the order they run during a call.
  void BeforeExecute(const std::string& MethodName, SoapRequest& SOAPRequest);
  void BeforePost(THTTPReqResp& HTTPReqResp, HttpRequestHeaders& Data);
  void AfterExecute(const std::string& MethodName, std::string& SOAPResponse);

  // The multipart body around `envelope`; the attachment goes out from the slot itself (or
  // its source), which stays untouched until the answer is read.
  SoapRequest BuildMultipartRequest(std::string_view envelope) const;

 private:
  bool OnHttpProgress(const HttpProgressInfo& info);

  std::string AttachmentText;
  HttpBodySource* AttachmentSource_ = nullptr;
  AttachmentSink* ReceiveSink_ = nullptr;
  StringSink Received_;  // the document on its way into the slot
  std::optional<MultipartSplitter> Splitter_;
  std::string Boundary_;
  std::string ContentId_;
  std::unique_ptr<TSOAPSendReceive> ProgressForm_;
  std::unique_ptr<THTTPRIO> HTTPRIO_;
};

}  // namespace eolvestra
