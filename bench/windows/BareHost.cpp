// The Windows baselines of the benchmark's Wine figures, run by bench/service.cpp in the
// same prefix against the same server as WineHost.exe: one 64 MiB transfer, by bare libcurl
// built from the DLL's own static libraries and configured as the DLL configures it, or by
// plain Winsock with no HTTP library (the platform's ceiling). Prints what WineHost prints.
// "curl-durable" receives as the DLL must: into a new file beside the target, flushed, then
// moved over it; "curl" writes straight into the target.
//   BareHost.exe curl|curl-durable|winsock HOST:PORT send|receive FILE
#include <winsock2.h>  // before windows.h, which HostFigures.h brings
#include <ws2tcpip.h>

#include "HostFigures.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using eolvestra::bench::Now;
using eolvestra::bench::WorkingSet;

// Makes one HTTP POST that uploads or downloads a file, and prints the memory and wall time it
// took. wmain picks one of three routes: WinsockCall speaks HTTP by hand over a socket, CurlCall
// hands the file to libcurl through callbacks, and DurableCurlCall wraps CurlCall with a temporary
// file name. Each route returns an empty string on success or a short text naming the failed step,
// and wmain prints figures only for the empty one. Library start-up comes before the clock starts,
// while opening the file, connecting and closing are timed.
constexpr std::size_t kBlock = std::size_t{1} << 20;  // the DLL's upload and receive buffers

// Owns one file handle. INVALID_HANDLE_VALUE, which CreateFileW returns on failure, doubles as the
// empty state, so a failed open can be stored here and tested by the caller. Copying is deleted
// because two owners would close the same handle.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE h) : value(h) {}
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

HANDLE OpenForReading(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// CREATE_ALWAYS empties a file that already exists, and the share mode of 0 keeps every other open
// out until this handle closes.
HANDLE OpenForWriting(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    // A write may take less than was asked, so the loop advances by what was taken. Success with
    // zero bytes counts as failure, or the loop would never end.
    if (!WriteFile(file, data, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) {
      return false;
    }
    data += wrote;
    size -= wrote;
  }
  return true;
}

// ---- bare libcurl ------------------------------------------------------------------------

struct CurlEasy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlEasy() {
    // The easy handle refers to the header list, so it goes first and the list after it. Both
    // calls accept null, which covers an early return.
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
  }
};

// libcurl's source for the upload body. At the end of the file ReadFile succeeds with 0 bytes, and
// that 0 tells libcurl the body is over; a read error aborts the transfer instead.
std::size_t ReadFromFile(char* buffer, std::size_t size, std::size_t count, void* user) {
  DWORD got = 0;
  if (!ReadFile(static_cast<Handle*>(user)->value, buffer, static_cast<DWORD>(size * count), &got,
                nullptr)) {
    return CURL_READFUNC_ABORT;
  }
  return got;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* user) {
  // Any count other than the one offered makes libcurl stop with a write error, so 0 reports a
  // failed write.
  return WriteAll(static_cast<Handle*>(user)->value, data, size * count) ? size * count : 0;
}

// Swallows the answer to a send. Without a write callback libcurl would print the body to stdout,
// where the figures go.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// An empty text, or what failed.
std::string CurlCall(const std::string& hostPort, bool send, const wchar_t* path,
                     const wchar_t* written) {
  CurlEasy curl;
  if (!curl.handle) return "curl_easy_init";
  Handle file(send ? OpenForReading(path) : OpenForWriting(written));
  if (file.value == INVALID_HANDLE_VALUE) return "opening the file";
  const std::string url = "http://" + hostPort + "/";
  const std::string action = send ? "SOAPAction: \"sendDocument\"" : "SOAPAction: \"receiveDocument\"";
  // A name with nothing after its colon removes the header libcurl would add itself. Dropping
  // Expect keeps an upload from waiting for a 100 Continue before its body.
  for (const char* line : {action.c_str(), "Content-Type: text/xml", "Accept:", "Expect:"}) {
    curl.headers = curl_slist_append(curl.headers, line);
  }
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kBlock));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kBlock));
  if (send) {
    LARGE_INTEGER size{};
    GetFileSizeEx(file.value, &size);
    // With no POSTFIELDS set, libcurl takes the body from the read callback, and this size becomes
    // its Content-Length.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size.QuadPart));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "<receiveDocument/>");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
  }
  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) return curl_easy_strerror(code);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // libcurl reports an HTTP error status as a successful transfer, so the status needs its own
  // check.
  if (status != 200) return "status " + std::to_string(status);
  // Compares pointers, not text: wmain passes the same argument twice to write in place, while
  // DurableCurlCall passes its own buffer and so goes on to the flush and move.
  if (send || written == path) return {};
  if (!FlushFileBuffers(file.value)) return "flushing the file";
  // The file was opened without sharing, so it must be closed before it can be renamed. Resetting
  // the value stops the destructor from closing it again.
  CloseHandle(file.value);
  file.value = INVALID_HANDLE_VALUE;
  return MoveFileExW(written, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? std::string()
             : "moving the file over the target";
}

std::string DurableCurlCall(const std::string& hostPort, const wchar_t* path) {
  // For the target out.bin this gives out.bin.bare-new, in the same directory, so the move stays a
  // rename within one volume.
  const std::wstring beside = std::wstring(path) + L".bare-new";
  std::string failure = CurlCall(hostPort, false, path, beside.c_str());
  // CurlCall has closed its handle by now, so a partial file can be deleted; the target keeps its
  // old content if the transfer failed.
  if (!failure.empty()) DeleteFileW(beside.c_str());
  return failure;
}

// ---- plain Winsock -----------------------------------------------------------------------

struct Socket {
  SOCKET value = INVALID_SOCKET;
  ~Socket() {
    if (value != INVALID_SOCKET) closesocket(value);
  }
};

bool SendAll(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    int sent = ::send(s, data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool Connect(Socket& s, const std::string& hostPort) {
  const std::size_t colon = hostPort.rfind(':');
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(std::atoi(hostPort.c_str() + colon + 1)));
  if (inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &addr.sin_addr) != 1) return false;
  s.value = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s.value != INVALID_SOCKET &&
         ::connect(s.value, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Reads the answer to its end (by Content-Length); its body goes to `file` when one is open.
bool ReadAnswer(SOCKET s, HANDLE file, std::vector<char>& buffer) {
  std::string head;
  std::size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos) {
    int got = ::recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got <= 0) return false;
    head.append(buffer.data(), static_cast<std::size_t>(got));
    // Searches everything gathered so far, since the blank line may be split between two receives.
    headEnd = head.find("\r\n\r\n");
  }
  const std::size_t at = head.find("Content-Length:");
  if (at == std::string::npos || at > headEnd) return false;
  // 15 is the length of "Content-Length:", and strtoull skips the space after it. The count is
  // needed because the connection may stay open after the answer.
  unsigned long long left = std::strtoull(head.c_str() + at + 15, nullptr, 10);
  // Body bytes that arrived along with the head. With Content-Length 5 and "he" already received
  // after the blank line, early is 2 and 3 bytes are left to receive.
  const std::size_t early = head.size() - headEnd - 4;
  if (early > left) return false;
  if (file != INVALID_HANDLE_VALUE && !WriteAll(file, head.data() + headEnd + 4, early)) {
    return false;
  }
  for (left -= early; left > 0;) {
    int got = ::recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got <= 0) return false;
    if (file != INVALID_HANDLE_VALUE && !WriteAll(file, buffer.data(), static_cast<std::size_t>(got))) {
      return false;
    }
    left -= static_cast<unsigned long long>(got);
  }
  return true;
}

std::string WinsockCall(const std::string& hostPort, bool send, const wchar_t* path) {
  Handle file(send ? OpenForReading(path) : OpenForWriting(path));
  if (file.value == INVALID_HANDLE_VALUE) return "opening the file";
  Socket s;
  if (!Connect(s, hostPort)) return "connecting";
  std::vector<char> buffer(kBlock);
  const std::string body = send ? "" : "<receiveDocument/>";
  LARGE_INTEGER size{};
  if (send) GetFileSizeEx(file.value, &size);
  // A receive carries its 18-byte body in this same string. A send announces the file's size here
  // and streams the file afterwards.
  const std::string head = "POST / HTTP/1.1\r\nHost: " + hostPort +
                           "\r\nContent-Type: text/xml\r\nSOAPAction: \"" +
                           (send ? "sendDocument" : "receiveDocument") + "\"\r\nContent-Length: " +
                           std::to_string(send ? size.QuadPart : static_cast<LONGLONG>(body.size())) +
                           "\r\n\r\n" + body;
  if (!SendAll(s.value, head.data(), head.size())) return "sending the head";
  // Skipped entirely for a receive; for a send it ends when a read returns 0 bytes at the end of
  // the file.
  for (DWORD got = 0; send;) {
    if (!ReadFile(file.value, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return "reading the file";
    }
    if (got == 0) break;
    if (!SendAll(s.value, buffer.data(), got)) return "sending";
  }
  if (!ReadAnswer(s.value, send ? INVALID_HANDLE_VALUE : file.value, buffer)) {
    return "reading the answer";
  }
  return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A wrong argument count leaves the kind empty, which fails the test below before any other
  // argument is touched.
  const std::wstring kind = argc == 5 ? argv[1] : L"";
  const bool durable = kind == L"curl-durable";
  if (kind != L"curl" && kind != L"winsock" && !durable) {
    std::fwprintf(stderr,
                  L"usage: BareHost curl|curl-durable|winsock HOST:PORT send|receive FILE\n");
    return 2;
  }
  const std::wstring mode = argv[3];
  std::string hostPort;
  for (const wchar_t* c = argv[2]; *c; ++c) hostPort += static_cast<char>(*c);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != 0) {
    std::fwprintf(stderr, L"BareHost: start-up failed\n");
    return 1;
  }
  const bool send = mode == L"send";
  const std::size_t before = WorkingSet(false);
  const double start = Now();
  // A durable send takes the plain curl route, since it writes no local file.
  const std::string failure = kind == L"winsock"    ? WinsockCall(hostPort, send, argv[4])
                              : durable && !send ? DurableCurlCall(hostPort, argv[4])
                                                 : CurlCall(hostPort, send, argv[4], argv[4]);
  const double seconds = Now() - start;
  curl_global_cleanup();
  WSACleanup();
  if (!failure.empty()) {
    std::fprintf(stderr, "BareHost: %s failed\n", failure.c_str());
    return 1;
  }
  eolvestra::bench::PrintFigures(before, seconds);
  return 0;
}
