#include "service/UParseSOAPAtt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "service/EOlvestra.h"

namespace eolvestra {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kMark = "------=_";

// Position of `what` at or after `from`, or npos; an empty `what` is never found.
std::size_t Find(std::string_view s, std::string_view what, std::size_t from) {
  if (what.empty() || from > s.size()) return std::string_view::npos;
  return s.find(what, from);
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
    std::tm local{};
    localtime_r(&seconds, &local);
    prefixLength =
        std::snprintf(prefix, sizeof prefix, "%04d%02d%02d.%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    cachedSeconds = seconds;
  }
  std::string text(prefix, static_cast<std::size_t>(std::max(prefixLength, 0)));
  const int milliseconds = static_cast<int>(ms.count());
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

std::string_view ExtractPartBody(std::string_view part) {
  std::size_t k = Find(part, "\r\n\r\n", 1);
  if (k != std::string_view::npos) return part.substr(k + 4);
  return part.size() > 3 ? part.substr(3) : std::string_view();
}

std::string SplitMultipartResponse(std::string& s) {
  const std::string_view all(s);
  std::size_t mark = all.find(kMark);
  if (mark == std::string_view::npos) return {};
  // The delimiter runs up to the two octets before the line's LF (its CR LF left out).
  std::size_t lf = all.find('\n', mark);
  std::string_view delimiter;
  if (lf != std::string_view::npos && lf >= mark + 1) delimiter = all.substr(mark, lf - 1 - mark);
  std::size_t p1 = Find(all, delimiter, 0);
  std::size_t p2 = p1 == std::string_view::npos ? p1 : Find(all, delimiter, p1 + 1);
  std::size_t p3 = p2 == std::string_view::npos ? p2 : Find(all, delimiter, p2 + 1);

  // Where the attachment's body lies in `s`: [bodyBegin, bodyEnd).
  std::size_t bodyBegin = 0, bodyEnd = 0;
  if (p2 != std::string_view::npos && p3 != std::string_view::npos) {
    std::size_t begin = p2 + delimiter.size();
    std::size_t end = p3 - 2;  // before the CR LF that precedes the third delimiter
    if (end > begin) {
      std::string_view body = ExtractPartBody(all.substr(begin, end - begin));
      if (!body.empty()) {
        bodyBegin = static_cast<std::size_t>(body.data() - all.data());
        bodyEnd = bodyBegin + body.size();
      }
    }
  }

  // The first part unchanged (without the LF before the second delimiter), then an empty
  // part that ends the client's reading of parts.
  std::string handedOn;
  std::size_t keep = p2 == std::string_view::npos ? 0 : p2 - 1;
  handedOn.reserve(keep + 3 + 2 * delimiter.size());
  handedOn.append(all.substr(0, keep));
  handedOn += '\n';
  handedOn += delimiter;
  handedOn += "\n\n";
  handedOn += delimiter;

  // The attachment is cut out of the answer's own buffer: a large document is not held twice.
  std::string attachment;
  if (bodyEnd > bodyBegin) {
    attachment = std::move(s);
    attachment.resize(bodyEnd);
    attachment.erase(0, bodyBegin);
  }
  s = std::move(handedOn);
  return attachment;
}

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
  request.tail.append(kCrLf).append("--").append(b).append("--");
  return request;
}

void TSOAPAtt::BeforeExecute(const std::string& /*MethodName*/, SoapRequest& SOAPRequest) {
  std::string stamp = TimeStamp();
  Boundary_ = "----=_Part_" + stamp;
  ContentId_ = "<" + stamp + ">";
  SOAPRequest = BuildMultipartRequest(SOAPRequest.text);
  if (!ProgressForm_) ProgressForm_ = std::make_unique<TSOAPSendReceive>();
  ProgressForm_->Reset();
}

void TSOAPAtt::BeforePost(THTTPReqResp& /*HTTPReqResp*/, HttpRequestHeaders& Data) {
  Data.AddRequestHeaders("Content-Type", kHttpAddReqFlagReplace);
  Data.AddRequestHeaders("Cache-Control: no-cache", kHttpAddReqFlagAdd);
  Data.AddRequestHeaders("Pragma: no-cache", kHttpAddReqFlagAdd);
  Data.AddRequestHeaders("Connection: Keep-Alive", kHttpAddReqFlagAdd);
  Data.AddRequestHeaders("Content-Type: multipart/related; type=\"text/xml\"; start=\"" +
                             ContentId_ + "\"; \tboundary=\"" + Boundary_ + "\"",
                         kHttpAddReqFlagAdd);
}

void TSOAPAtt::AfterExecute(const std::string& MethodName, std::string& SOAPResponse) {
  SetAttachment({});  // releases a large document at once
  if (MethodName.find("receiveDocument") != std::string::npos) {
    if (ProgressForm_) ProgressForm_->SetStatus("Odpiranje dokumenta");
    AttachmentText = SplitMultipartResponse(SOAPResponse);
  }
  ProgressForm_.reset();
}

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
