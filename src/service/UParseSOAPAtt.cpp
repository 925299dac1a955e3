/*
 * Sends each SOAP call as a multipart body, envelope first and attachment second, and takes the
 * document out of receiveDocument answers. The constructor hooks the object into the SOAP client:
 * BeforeExecute wraps the envelope and sets up the splitter, BeforePost writes the matching
 * headers, OnHttpProgress reports or cancels, and AfterExecute stores the document and drops the
 * call's helpers. Boundary_ and ContentId_ link body and headers, so BeforeExecute has to come
 * before BeforePost.
 */
#include "service/UParseSOAPAtt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/os/LocalTime.h"
#include "platform/os/SecureZero.h"
#include "service/EOlvestra.h"

namespace eolvestra {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Both receiveDocument and receiveDocumentCommit.
bool ReceivesDocument(const std::string& methodName) {
  return methodName.find("receiveDocument") != std::string::npos;
}

}  // namespace

std::string TimeStamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  // The text of the last second seen: many calls a second format it only once.
  thread_local std::time_t cachedSeconds = -1;
  thread_local char prefix[80];
  thread_local int prefixLength = 0;
  if (seconds != cachedSeconds) {
    const std::tm local = LocalTime(seconds);
    prefixLength =
        std::snprintf(prefix, sizeof prefix, "%04d%02d%02d.%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    cachedSeconds = seconds;
  }
  // snprintf reports failure as a negative length, which would turn into a huge size here.
  std::string text(prefix, static_cast<std::size_t>(std::max(prefixLength, 0)));
  const int milliseconds = static_cast<int>(ms.count());
  // 42 ms gives '0', '4', '2'. Before 1970 the remainder is negative and these sums would fall
  // below '0', so snprintf writes it instead.
  if (milliseconds >= 0) {
    text += static_cast<char>('0' + milliseconds / 100);
    text += static_cast<char>('0' + milliseconds / 10 % 10);
    text += static_cast<char>('0' + milliseconds % 10);
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", milliseconds);
    text += digits;
  }
  return text;
}

// The callbacks capture this, so the object must stay at its address as long as HTTPRIO_ can call
// them.
TSOAPAtt::TSOAPAtt() : HTTPRIO_(std::make_unique<THTTPRIO>(EOlvestraRegistration())) {
  HTTPRIO_->OnBeforeExecute = [this](const std::string& name, SoapRequest& request) {
    BeforeExecute(name, request);
  };
  HTTPRIO_->OnAfterExecute = [this](const std::string& name, std::string& response) {
    AfterExecute(name, response);
  };
  HTTPRIO_->HTTPWebNode().OnBeforePost = [this](THTTPReqResp& node, HttpRequestHeaders& data) {
    BeforePost(node, data);
  };
  HTTPRIO_->HTTPWebNode().OnProgress = [this](const HttpProgressInfo& info) {
    return OnHttpProgress(info);
  };
}

SoapRequest TSOAPAtt::BuildMultipartRequest(std::string_view envelope) const {
  const std::string& b = Boundary_;
  const std::string& id = ContentId_;
  SoapRequest request;
  std::string& head = request.text;
  // The fixed header text takes 189 octets, so 256 covers it: head never reallocates and leaves no
  // stray copy of the envelope's secrets in freed memory.
  head.reserve(envelope.size() + 2 * b.size() + 2 * id.size() + 256);
  head.append("--").append(b).append(kCrLf);
  head.append("Content-Type: text/xml; charset=UTF-8").append(kCrLf);
  head.append("Content-Transfer-Encoding: binary").append(kCrLf);
  head.append("Content-Id: ").append(id).append(kCrLf);
  head.append(kCrLf);
  head.append(envelope);
  head.append("--").append(b).append(kCrLf);
  head.append("Content-Type: application/octet-stream").append(kCrLf);
  head.append("Content-Transfer-Encoding: binary").append(kCrLf);
  head.append("Content-Id: ").append(id).append(kCrLf);
  head.append(kCrLf);
  request.borrowed = AttachmentText;
  request.streamed = AttachmentSource_;
  // The closing delimiter follows the attachment, so it cannot go into head; the CR LF before it
  // belongs to the delimiter, not to the document.
  request.tail.append(kCrLf).append("--").append(b).append("--");
  return request;
}

void TSOAPAtt::BeforeExecute(const std::string& MethodName, SoapRequest& SOAPRequest) {
  std::string stamp = TimeStamp();
  Boundary_ = "----=_Part_" + stamp;
  ContentId_ = "<" + stamp + ">";
  std::string envelope = std::move(SOAPRequest.text);
  SOAPRequest = BuildMultipartRequest(envelope);
  ClearSecret(envelope);  // it holds the passwords and the session identifier
  if (ReceivesDocument(MethodName)) {
    Received_.Clear();
    // Set only now because the assignment above replaced the whole request. emplace also drops a
    // splitter left from an earlier call.
    SOAPRequest.answer = &Splitter_.emplace(ReceiveSink_ ? *ReceiveSink_ : Received_);
  }
  if (!ProgressForm_) ProgressForm_ = std::make_unique<TSOAPSendReceive>();
  ProgressForm_->Reset();
}

void TSOAPAtt::BeforePost(THTTPReqResp& /*HTTPReqResp*/, HttpRequestHeaders& Data) {
  Data.AddRequestHeaders("Content-Type", kHttpAddReqFlagReplace);
  Data.AddRequestHeaders("Cache-Control: no-cache", kHttpAddReqFlagAdd);
  Data.AddRequestHeaders("Pragma: no-cache", kHttpAddReqFlagAdd);
  Data.AddRequestHeaders("Connection: Keep-Alive", kHttpAddReqFlagAdd);
  // The boundary stands here without the "--" that the body puts before each delimiter.
  Data.AddRequestHeaders("Content-Type: multipart/related; type=\"text/xml\"; start=\"" +
                             ContentId_ + "\"; \tboundary=\"" + Boundary_ + "\"",
                         kHttpAddReqFlagAdd);
}

// The answer of a receiveDocument call was split as it arrived: SOAPResponse is already
// what the client reads.
void TSOAPAtt::AfterExecute(const std::string& MethodName, std::string& /*SOAPResponse*/) {
  // Has to precede the move below, which puts the received document into AttachmentText. With a
  // ReceiveSink_ set, Received_ stayed empty and so does AttachmentText.
  SetAttachment({});  // releases a large document at once
  if (ReceivesDocument(MethodName)) {
    if (ProgressForm_) ProgressForm_->SetStatus("Odpiranje dokumenta");
    AttachmentText = std::move(Received_.text);
    Received_.Clear();
    Splitter_.reset();
  }
  ProgressForm_.reset();
}

// The sink is not owned and must outlive the calls that use it; null goes back to collecting in
// Received_. The old splitter refers to the previous sink, so it goes too.
void TSOAPAtt::SetReceiveSink(AttachmentSink* sink) {
  ReceiveSink_ = sink;
  Splitter_.reset();
  Received_.text = std::string();
}

// Returns false to cancel. The form is updated first, so the handler sees fresh speeds, and it is
// not asked once the form is cancelled; without a form both speeds stay 0.
bool TSOAPAtt::OnHttpProgress(const HttpProgressInfo& info) {
  TransferProgress progress{info.sent, info.sendTotal, info.received, info.receiveTotal, 0, 0};
  if (ProgressForm_) {
    ProgressForm_->Update(info.sent, info.received);
    if (ProgressForm_->Cancelled) return false;
    progress.currentSpeed = ProgressForm_->CurrentSpeed();
    progress.overallSpeed = ProgressForm_->OverallSpeed();
  }
  if (OnProgress && !OnProgress(progress)) {
    if (ProgressForm_) ProgressForm_->Button1Click();
    return false;
  }
  return true;
}

}  // namespace eolvestra
