#include "platform/soap/SoapHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/os/LargeBuffer.h"
#include "platform/os/SecureZero.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/TlsPeerCheck.h"

namespace eolvestra {
namespace {

using ascii::EqualsIgnoringCase;
using ascii::StartsWithIgnoringCase;
using ascii::Trim;

constexpr const char* kUserAgent = "eOlvestraSOAP/1.0";
// A server's announced length is only a hint; beyond this the buffer grows as data comes.
constexpr std::size_t kMaxReserve = std::size_t{256} << 20;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects through curl's callbacks.
struct Transfer {
  HttpResponse response;
  std::string statusText;
  const std::function<bool(const HttpProgressInfo&)>* onProgress = nullptr;
  bool cancelled = false;
  bool outOfMemory = false;
  // curl's own low-speed check averages over several seconds; this one is exact.
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
  curl_off_t moved = 0;
  bool stalled = false;
  // The blank line after the final status line's headers was seen.
  bool headersEnded = false;
  HttpAnswerSink* answer = nullptr;  // takes the body in place of response.body
  std::exception_ptr answerFailure;  // why it stopped the transfer
};

bool Stalled(Transfer& transfer, curl_off_t moved) {
  auto now = std::chrono::steady_clock::now();
  if (moved != transfer.moved) {
    transfer.moved = moved;
    transfer.lastMoved = now;
    return false;
  }
  transfer.stalled = now - transfer.lastMoved >= transfer.stallLimit;
  return transfer.stalled;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  try {
    if (line == "\r\n" || line == "\n") {
      transfer->headersEnded = true;
    } else if (StartsWithIgnoringCase(line, "HTTP/")) {
      // A new status line (after an interim 1xx answer) starts the answer afresh.
      transfer->headersEnded = false;
      std::string_view rest = Trim(line);
      std::size_t first = rest.find(' ');
      std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
      transfer->statusText.assign(second == std::string_view::npos ? std::string_view()
                                                                   : rest.substr(second + 1));
    } else if (StartsWithIgnoringCase(line, "Content-Length:")) {
      std::string_view value = Trim(line.substr(15));
      unsigned long long length = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error == std::errc::result_out_of_range) length = kMaxReserve;
      if (end != value.data() && !transfer->answer) {
        ReserveLarge(transfer->response.body,
                     static_cast<std::size_t>(std::min<unsigned long long>(length, kMaxReserve)));
      }
    }
  } catch (const std::exception&) {
    transfer->outOfMemory = true;
    return 0;
  }
  return size * count;
}

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (HttpAnswerSink* answer = transfer->answer) {
    try {
      answer->Write({data, size * count});
    } catch (...) {
      transfer->answerFailure = std::current_exception();
      return 0;
    }
    return size * count;
  }
  try {
    transfer->response.body.append(data, size * count);
  } catch (const std::exception&) {
    transfer->outOfMemory = true;
    return 0;
  }
  return size * count;
}

int OnXferInfo(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
               curl_off_t ulNow) {
  auto* transfer = static_cast<Transfer*>(user);
  if (Stalled(*transfer, dlNow + ulNow)) return 1;
  if (!transfer->onProgress || !*transfer->onProgress) return 0;
  HttpProgressInfo info{static_cast<std::uint64_t>(ulNow), static_cast<std::uint64_t>(ulTotal),
                        static_cast<std::uint64_t>(dlNow), static_cast<std::uint64_t>(dlTotal)};
  bool goOn = false;
  try {
    goOn = (*transfer->onProgress)(info);
  } catch (...) {
    goOn = false;  // a failing handler must not leave a transfer nobody watches
  }
  if (!goOn) transfer->cancelled = true;
  return goOn ? 0 : 1;
}

// Hands curl the body's pieces in turn, straight from where they are kept. Positions count
// over the whole body, so curl can rewind it (to resend on a fresh connection).
struct BodyReader {
  const HttpBody* body = nullptr;
  std::uint64_t at = 0;
  std::exception_ptr failure;  // why the source stopped the transfer

  std::size_t Read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      std::size_t n = Piece(at, buffer + done, size - done);
      if (n == 0) break;
      done += n;
      at += n;
    }
    return done;
  }

  // Octets from `pos` within one piece; 0 at the end of the body.
  std::size_t Piece(std::uint64_t pos, char* buffer, std::size_t size) {
    for (std::string_view piece : {body->head, body->middle}) {
      if (pos < piece.size()) return Copy(piece.substr(pos), buffer, size);
      pos -= piece.size();
    }
    if (HttpBodySource* source = body->source) {
      if (pos < source->Size()) return FromSource(*source, pos, buffer, size);
      pos -= source->Size();
    }
    return pos < body->tail.size() ? Copy(body->tail.substr(pos), buffer, size) : 0;
  }

  static std::size_t Copy(std::string_view from, char* buffer, std::size_t size) {
    std::size_t n = std::min(size, from.size());
    std::memcpy(buffer, from.data(), n);
    return n;
  }

  // Exactly Size() octets, or a failure: a body whose length differs from the announced one
  // must never go out complete.
  static std::size_t FromSource(HttpBodySource& source, std::uint64_t pos, char* buffer,
                                std::size_t size) {
    std::uint64_t total = source.Size();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - pos));
    std::size_t got = source.ReadAt(pos, buffer, want);
    if (got == 0) source.RaiseSizeChanged(pos);
    got = std::min(got, want);
    if (pos + got == total) {
      char extra = 0;
      if (source.ReadAt(total, &extra, 1) != 0) source.RaiseSizeChanged(total + 1);
      source.CheckUnchanged();
    }
    return got;
  }
};

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* reader = static_cast<BodyReader*>(user);
  try {
    return reader->Read(buffer, size * count);
  } catch (...) {
    reader->failure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* reader = static_cast<BodyReader*>(user);
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::uint64_t>(offset) > reader->body->size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  reader->at = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// "2", or "0.5" for a limit that is not whole seconds.
std::string SecondsText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(ms) / 1000.0);
  return text;
}

FailureCategory CategoryOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureCategory::UnknownHost;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
      return FailureCategory::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureCategory::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return FailureCategory::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
      return FailureCategory::Cancelled;
    // The request went out, but what came back was cut off or not HTTP.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return FailureCategory::InvalidAnswer;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return FailureCategory::Input;
    default:
      return FailureCategory::Other;
  }
}

// "Failed to connect to 127.0.0.1 port 40999: Connection refused": the system's reason,
// which curl's own text replaces with a generic one.
std::string ConnectCause(CURL* handle, const std::string& url) {
  long osError = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
  CURLU* parts = curl_url();
  std::string cause;
  char* host = nullptr;
  char* port = nullptr;
  if (osError != 0 && parts != nullptr &&
      curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    cause = SoapErrorText(SoapText::kConnectFailed,
                          {host, port, std::system_category().message(static_cast<int>(osError))});
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
  return cause;
}

// What a traced request collects through curl's debug callback.
struct TraceTap {
  const HttpTrace* hooks = nullptr;
  const HttpBody* body = nullptr;
  std::string answerHead;
  std::string answerBody;  // as it came, when hooks->wholeAnswers
};

int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto* tap = static_cast<TraceTap*>(user);
  std::string_view text(data, size);
  try {
    switch (type) {
      case CURLINFO_TEXT:
        if (tap->hooks->info) tap->hooks->info(Trim(text));
        break;
      case CURLINFO_HEADER_OUT:
        if (tap->hooks->request) tap->hooks->request(text, *tap->body);
        break;
      case CURLINFO_HEADER_IN:
        if (StartsWithIgnoringCase(text, "HTTP/")) tap->answerHead.clear();  // after a 1xx answer
        tap->answerHead.append(text);
        break;
      case CURLINFO_DATA_IN:
        if (tap->hooks->wholeAnswers) tap->answerBody.append(text);
        break;
      default:
        break;
    }
  } catch (...) {
    // a trace that fails must not fail the call
  }
  return 0;
}

// What curl reads at once from a large body and sends in one go.
constexpr long kUploadBuffer = 1L << 20;

// What curl takes from the socket at once. Its 16 KiB default made a 64 MiB answer cost
// 4,096 reads: under Wine each is a server round trip (receives ran at a ninth of 1 MiB's
// speed there, 256 KiB reached three quarters of it), and on Linux 1 MiB gained a fifth.
constexpr long kReceiveBuffer = 1L << 20;

// Small bodies go in one buffer: a single write is cheapest for them.
constexpr std::size_t kJoinLimit = 64 * 1024;

// What curl posts from memory: the body when it is one piece, or a small one joined into
// `joined`; null for the rest, which is read as it goes out.
const char* PostFields(const HttpBody& body, std::string& joined) {
  if (body.source) return nullptr;
  if (body.middle.empty() && body.tail.empty()) return body.head.data();
  if (body.size() > kJoinLimit) return nullptr;
  joined.reserve(body.size());
  joined.append(body.head).append(body.middle).append(body.tail);
  return joined.data();
}

}  // namespace

// ---- THTTPReqResp ------------------------------------------------------------------------

// One handle and what its transfers share: options that do not change between requests are
// set once, when the handle is made, and point at these members.
struct THTTPReqResp::Curl {
  Curl() {
    GlobalInit();
    handle = curl_easy_init();
    if (!handle) throw ESOAPHTTPException(SoapErrorText(SoapText::kNoHttpSession));
  }
  ~Curl() { curl_easy_cleanup(handle); }
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  CURL* handle = nullptr;
  std::string caBundle;
  // As set on the handle.
  std::chrono::milliseconds connectTimeout{-1};
  std::chrono::milliseconds stallTimeout{-1};
  std::chrono::milliseconds totalTimeout{-1};
  Transfer transfer;
  BodyReader reader;
  bool busy = false;
  // The request's header lines, linked in place: curl only reads them during the transfer.
  std::vector<curl_slist> headerNodes;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TraceTap trace;
  TlsPeerCheck peerCheck;
};

THTTPReqResp::THTTPReqResp() = default;
THTTPReqResp::~THTTPReqResp() = default;

void THTTPReqResp::SetURL(const std::string& url) {
  if (url != url_) curl_.reset();
  url_ = url;
}

void THTTPReqResp::SetSettings(HttpSettings settings) {
  if (curl_ && curl_->caBundle != settings.caBundle) curl_.reset();
  settings_ = std::move(settings);
}

void THTTPReqResp::CheckScheme() const {
  if (!StartsWithIgnoringCase(url_, "http://") && !StartsWithIgnoringCase(url_, "https://")) {
    throw ESOAPHTTPException(SoapErrorText(SoapText::kInvalidUrl, {url_}),
                             FailureDetail{FailureCategory::Input, 0, {}, {}});
  }
}

THTTPReqResp::Curl& THTTPReqResp::Handle() {
  if (curl_) return *curl_;
  auto curl = std::make_unique<Curl>();
  CURL* h = curl->handle;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl->errorBuffer);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caBundle.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, settings_.caBundle.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl->caBundle = settings_.caBundle;
  // A different URL makes a new handle (SetURL), so it is set here once.
  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  curl->peerCheck.Install(h, url_, settings_.caBundle);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &curl->transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &curl->transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnXferInfo);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &curl->transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // Used only while CURLOPT_POSTFIELDS is null, that is for large bodies: curl's default of
  // 64 KiB a read makes a large document cost a third more than its own POST from memory.
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &curl->reader);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &curl->reader);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &curl->trace);
  curl_ = std::move(curl);
  return *curl_;
}

void THTTPReqResp::ApplySettings(Curl& curl) const {
  if (curl.connectTimeout != settings_.connectTimeout) {
    curl_easy_setopt(curl.handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connectTimeout.count()));
    curl.connectTimeout = settings_.connectTimeout;
  }
  if (curl.stallTimeout != settings_.stallTimeout) {
    // curl's own check counts whole seconds; the exact one is in OnXferInfo.
    const auto seconds = (settings_.stallTimeout.count() + 999) / 1000;
    curl_easy_setopt(curl.handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(seconds));
    curl.stallTimeout = settings_.stallTimeout;
  }
  if (curl.totalTimeout != settings_.totalTimeout) {
    curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(settings_.totalTimeout.count()));
    curl.totalTimeout = settings_.totalTimeout;
  }
}

void THTTPReqResp::RaiseTransferFailure(int curlCode, const std::string& soapAction) {
  const auto code = static_cast<CURLcode>(curlCode);
  const Transfer& transfer = curl_->transfer;
  const std::string refusal = curl_->peerCheck.TakeRefusal();
  std::string text = !refusal.empty()        ? refusal
                     : transfer.stalled      ? SoapErrorText(SoapText::kNoDataMoved,
                                                             {SecondsText(settings_.stallTimeout)})
                     : transfer.cancelled    ? SoapErrorText(SoapText::kTransferCancelled)
                     : transfer.outOfMemory  ? SoapErrorText(SoapText::kOutOfMemoryReading)
                     : curl_->errorBuffer[0] ? std::string(curl_->errorBuffer)
                                             : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  FailureDetail detail{!refusal.empty()       ? FailureCategory::Tls
                       : transfer.stalled     ? FailureCategory::Timeout
                       : transfer.cancelled   ? FailureCategory::Cancelled
                       : transfer.outOfMemory ? FailureCategory::Other
                                              : CategoryOf(code),
                       0,
                       {},
                       text};
  if (code == CURLE_COULDNT_CONNECT) {
    if (std::string cause = ConnectCause(curl_->handle, url_); !cause.empty()) {
      detail.cause = std::move(cause);
    }
  }
  throw ESOAPHTTPException(SoapErrorText(SoapText::kInternetCall, {text, url_, soapAction}),
                           std::move(detail));
}

HttpResponse THTTPReqResp::Execute(const std::string& soapAction, const HttpBody& body,
                                   HttpAnswerSink* answer) {
  std::string joined;
  const ClearedOnExit clearJoined(joined);  // it holds the envelope, secrets and all
  Prepare(soapAction, body, answer, joined);
  const int code = Perform();
  return Check(code, soapAction, answer);
}

void THTTPReqResp::Prepare(const std::string& soapAction, const HttpBody& body,
                           HttpAnswerSink* answer, std::string& joined) {
  CheckScheme();
  if (curl_ && curl_->busy) {
    throw ESOAPHTTPException(SoapErrorText(SoapText::kRequestRunning, {soapAction}));
  }
  PrepareHeaders(soapAction);
  Curl& curl = Handle();
  CURL* h = curl.handle;
  ApplySettings(curl);
  std::span<const std::string> lines = headers_.Lines();
  curl.headerNodes.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    curl.headerNodes[i].data = const_cast<char*>(lines[i].c_str());
    curl.headerNodes[i].next = i + 1 < lines.size() ? &curl.headerNodes[i + 1] : nullptr;
  }
  Transfer& transfer = curl.transfer;
  transfer = Transfer();
  transfer.onProgress = &OnProgress;
  transfer.answer = answer;
  transfer.stallLimit = settings_.stallTimeout;
  BodyReader& reader = curl.reader;
  reader = BodyReader();
  reader.body = &body;
  curl.errorBuffer[0] = '\0';
  // Either way curl announces the length: no chunked coding.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, PostFields(body, joined));
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headerNodes.data());

  curl.trace = TraceTap{&Trace, &body, {}, {}};
  curl_easy_setopt(h, CURLOPT_VERBOSE, Trace ? 1L : 0L);
}

void THTTPReqResp::PrepareHeaders(const std::string& soapAction) {
  HttpRequestHeaders& headers = headers_;
  headers.Clear();
  headers.Add("SOAPAction", "\"" + soapAction + "\"");
  headers.Add("Content-Type", "text/xml");
  if (OnBeforePost) OnBeforePost(*this, headers);
  // Without these lines curl would add a form Content-Type, "Accept: */*" and, for large
  // bodies, "Expect: 100-continue", which stalls against servers that ignore it.
  if (!headers.Has("Content-Type")) headers.Add("Content-Type", "");
  headers.Add("Accept", "");
  headers.Add("Expect", "");
}

int THTTPReqResp::Perform() {
  Curl& curl = *curl_;
  curl.busy = true;
  const CURLcode code = curl_easy_perform(curl.handle);
  curl.busy = false;
  return code;
}

HttpResponse THTTPReqResp::Check(int curlCode, const std::string& soapAction,
                                 HttpAnswerSink* answer) {
  CURL* h = curl_->handle;
  Transfer& transfer = curl_->transfer;
  // A body that went to a sink is traced as the client reads it, once it is finished.
  if (!answer) TraceAnswer(transfer.response.body);
  struct TraceUnfinished {
    THTTPReqResp& node;
    bool pending;
    ~TraceUnfinished() {
      if (!pending || !node.curl_) return;
      const std::string& whole = node.curl_->trace.answerBody;
      node.TraceAnswer(node.Trace.wholeAnswers ? whole : "[the body went on as it came]");
    }
  } unfinished{*this, answer != nullptr};
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  if (std::exception_ptr failure =
          curl_->reader.failure ? curl_->reader.failure : transfer.answerFailure) {
    // The connection may hold part of a body: the next request starts on a fresh one.
    curl_.reset();
    std::rethrow_exception(failure);
  }
  if (curlCode != CURLE_OK) RaiseTransferFailure(curlCode, soapAction);
  // curl takes an answer whose connection closed inside the headers as complete.
  if (!transfer.headersEnded) {
    const std::string text = SoapErrorText(SoapText::kHeadersCutOff);
    throw ESOAPHTTPException(SoapErrorText(SoapText::kInternetCall, {text, url_, soapAction}),
                             FailureDetail{FailureCategory::InvalidAnswer, 0, {}, text});
  }

  const long status = CheckStatusAndType();
  if (answer) {
    try {
      transfer.response.body = answer->Finish();
    } catch (Error& failure) {
      failure.SetHttpStatus(static_cast<int>(status));
      throw;
    }
    unfinished.pending = false;
    if (Trace.answer && Trace.wholeAnswers) {
      TraceAnswer(curl_->trace.answerBody);
    } else if (Trace.answer) {
      curl_off_t total = 0;
      curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &total);
      TraceAnswer(transfer.response.body + "\r\n[as the client reads it; the answer had " +
                  std::to_string(total) + " octets, its document of " +
                  std::to_string(answer->PassedOn()) + " octets went on as it came]");
    }
  }
  return std::move(transfer.response);
}

// An error status (500 carries a SOAP fault), or a page of text in place of XML, is no
// answer to read.
long THTTPReqResp::CheckStatusAndType() {
  CURL* h = curl_->handle;
  HttpResponse& response = curl_->transfer.response;
  const std::string& statusText = curl_->transfer.statusText;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status != 500) throw HttpStatusError(status, Trim(statusText), url_);
  const char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  response.status = status;
  response.contentType = contentType ? contentType : "";
  const std::string& type = response.contentType;
  if (EqualsIgnoringCase(type, "text/plain") || EqualsIgnoringCase(type, "text/html")) {
    const std::string text = SoapErrorText(SoapText::kInvalidContentType, {type});
    throw ESOAPHTTPException(
        text, FailureDetail{FailureCategory::InvalidAnswer, static_cast<int>(status), {}, text});
  }
  response.statusText = Trim(statusText);
  return status;
}

void THTTPReqResp::TraceAnswer(std::string_view body) noexcept {
  if (!Trace.answer || !curl_ || curl_->trace.answerHead.empty()) return;
  const char* type = nullptr;
  curl_easy_getinfo(curl_->handle, CURLINFO_CONTENT_TYPE, &type);
  try {
    Trace.answer(curl_->trace.answerHead, body, type ? type : "");
  } catch (...) {
    // a trace that fails must not fail the call
  }
}

}  // namespace eolvestra
