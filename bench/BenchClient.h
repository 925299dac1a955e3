#pragma once
// What the benchmarks that go through the C interface share: the library's calls as a host
// makes them, and bare libcurl configured as the library configures it, for the baselines.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchServer.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"

namespace eolvestra::bench {

// Octets of every value, NUL and high octets included, without any run that looks like a
// MIME delimiter.
inline std::string Octets(std::size_t size) {
  std::string out(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(out.data() + i, &x, std::min<std::size_t>(8, size - i));
  }
  return out;
}

inline std::u16string Wide(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// Empty on success, else the library's message for the failed call.
inline std::string Failure(std::int32_t hr) {
  if (hr == 0) return {};
  char16_t* text = nullptr;
  eolv_GetErrorInfo(&text, nullptr, nullptr);
  std::string message = Narrow(text);
  eolv_FreeString(text);
  return message.empty() ? "call failed" : message;
}

// Reads a whole file the plain way: one buffer of the file's size, filled by read calls.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::string out(std::filesystem::file_size(path), '\0');
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t used = 0;
  for (ssize_t got; fd >= 0 && used < out.size() &&
                    (got = ::read(fd, out.data() + used, out.size() - used)) > 0;) {
    used += static_cast<std::size_t>(got);
  }
  if (fd >= 0) ::close(fd);
  out.resize(used);
  return out;
}

// Points the library at the server's test endpoint.
inline eOlvestraFunc* Connect(const std::string& hostPort) {
  eOlvestraFunc* func = nullptr;
  GetOlvestraFunc(&func);
  std::string failure = Failure(eolv_SetServiceHosts(nullptr, Wide(hostPort).c_str()));
  if (failure.empty()) failure = Failure(eOlvestraFunc_useTest(func, u"1"));
  if (!failure.empty()) throw std::runtime_error("setting up the endpoint: " + failure);
  return func;
}

// Where a bare transfer puts the answer: memory, or a file when fd is open.
struct Sink {
  std::string memory;
  int fd = -1;
  bool failed = false;
};

inline std::size_t SinkWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->fd < 0) {
    sink->memory.append(data, n);
    return n;
  }
  for (std::size_t done = 0; done < n;) {
    ssize_t wrote = ::write(sink->fd, data + done, n - done);
    if (wrote < 0) {
      sink->failed = true;
      return 0;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return n;
}

// The library's upload and receive buffers (src/platform/soap/SoapHttp.cpp).
constexpr long kCurlBuffer = 1L << 20;

class BareCurl {
 public:
  BareCurl(std::string url, const std::vector<std::string>& headers) : url_(std::move(url)) {
    handle_ = curl_easy_init();
    if (!handle_) throw std::runtime_error("curl_easy_init failed");
    for (const std::string& line : headers) headers_ = curl_slist_append(headers_, line.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, SinkWrite);
    // The library's buffers, so that the baseline is curl configured as the library is.
    curl_easy_setopt(handle_, CURLOPT_UPLOAD_BUFFERSIZE, kCurlBuffer);
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kCurlBuffer);
  }
  ~BareCurl() {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
  }
  BareCurl(const BareCurl&) = delete;
  BareCurl& operator=(const BareCurl&) = delete;

  // Empty on success, else what went wrong.
  std::string Post(std::string_view body, Sink& sink) {
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return Perform(sink);
  }

  // The file's octets as the body, streamed by curl's read callback as the library does.
  std::string PostFile(const std::filesystem::path& file, Sink& sink) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + file.string();
    struct stat info{};
    ::fstat(fd, &info);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, ReadFd);
    curl_easy_setopt(handle_, CURLOPT_READDATA, &fd);
    std::string failure = Perform(sink);
    ::close(fd);
    return failure;
  }

 private:
  static std::size_t ReadFd(char* buffer, std::size_t size, std::size_t count, void* user) {
    ssize_t got = ::read(*static_cast<int*>(user), buffer, size * count);
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
  }

  std::string Perform(Sink& sink) {
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(handle_);
    if (code != CURLE_OK) return curl_easy_strerror(code);
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? std::string() : "status " + std::to_string(status);
  }

  std::string url_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// The URL and header lines that make curl send the captured request's octets again.
struct Replay {
  std::string url;
  std::vector<std::string> headers;
  std::string body;
};

inline Replay ReplayOf(const Request& request, const std::string& hostPort) {
  Replay replay;
  std::string_view head = request.head;
  std::size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  std::size_t pathStart = requestLine.find(' ') + 1;
  std::string_view path = requestLine.substr(pathStart, requestLine.rfind(' ') - pathStart);
  replay.url = "http://" + hostPort + std::string(path);
  bool accept = false, expect = false;
  for (std::size_t pos = lineEnd + 2; pos < head.size();) {
    std::size_t end = head.find("\r\n", pos);
    std::string line(head.substr(pos, end - pos));
    pos = end + 2;
    if (line.empty()) break;
    std::string name = line.substr(0, line.find(':'));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "host" || name == "content-length") continue;  // curl writes these itself
    accept |= name == "accept";
    expect |= name == "expect";
    replay.headers.push_back(line);
  }
  if (!accept) replay.headers.emplace_back("Accept:");
  if (!expect) replay.headers.emplace_back("Expect:");
  replay.body = request.body;
  return replay;
}

}  // namespace eolvestra::bench
