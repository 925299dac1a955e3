// sendDocumentFN reads the file as the request goes out: octets unchanged, and a file that
// changes meanwhile fails the call clearly without harming the next one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/Fifo.h"
#include "common/TempDir.h"
#include "platform/os/FileAccess.h"
#include "service/USOAPFunctions.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

using SendFileFN = ServiceStateTest;

// The request's second part, or "<no attachment part>".
std::string Attachment(const std::string& request) {
  const std::string body = RequestBody(request);
  std::size_t header = body.find("Content-Type: application/octet-stream\r\n");
  std::size_t start = header == std::string::npos ? header : body.find("\r\n\r\n", header);
  std::size_t end = body.rfind("\r\n--");
  if (start == std::string::npos || end == std::string::npos || end < start + 4) {
    return "<no attachment part>";
  }
  return body.substr(start + 4, end - start - 4);
}

// Both sides of the upload buffer, and several buffers.
TEST_F(SendFileFN, SendsTheFilesOctetsUnchanged) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "9")));
  PointAt(server);
  TempDir dir;
  Ref<eOlvestraFunc> func = NewFunc();
  const std::size_t sizes[] = {1, 65535, 65536, 65537, (std::size_t{5} << 20) + 11};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    WriteFile(dir / "doc.bin", Octets(size));
    Out result;
    ASSERT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), (dir / "doc.bin").u16string().c_str(), u"1",
                                           result.ptr()),
              0)
        << TakeError().description;
    EXPECT_EQ(result.text(), "9");
  }
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), std::size(sizes));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_TRUE(Attachment(requests[i]) == Octets(sizes[i])) << "octets differ, size " << sizes[i];
  }
}

// A thousand new octets written over the middle of `file`, its size kept.
void RewriteInPlace(const std::filesystem::path& file, std::size_t size) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string fresh(1000, '#');
  EXPECT_EQ(::pwrite(fd, fresh.data(), fresh.size(), static_cast<off_t>(size / 2)), 1000);
  ::close(fd);
}

// Its times an hour back, so that a write at once after it moves them whatever the file
// system's clock granularity.
void Age(const std::filesystem::path& file) {
  timespec times[2] = {};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The file is changed at the first word of progress, while the body goes out.
TEST_F(SendFileFN, AFileThatChangesWhileSentFailsNamingIt) {
  constexpr std::size_t kSize = std::size_t{8} << 20;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    std::string message;
  } cases[] = {
      {"truncated", [](const auto& file) { std::filesystem::resize_file(file, kSize / 2); },
       "it ended after " + std::to_string(kSize / 2) + " of its " + std::to_string(kSize) +
           " octets"},
      {"grown",
       [](const auto& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "more"; },
       "it grew beyond its " + std::to_string(kSize) + " octets"},
      {"rewritten in place", [](const auto& file) { RewriteInPlace(file, kSize); },
       "it was modified meanwhile"},
  };
  TempDir dir;
  const auto file = dir / "doc.bin";
  Ref<eOlvestraFunc> func = NewFunc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "9")));
    PointAt(server);
    WriteFile(file, Octets(kSize));
    Age(file);
    bool changed = false;
    SetProgressHandler([&](const TransferProgress&) {
      if (!changed) c.change(file);
      changed = true;
      return true;
    });
    Out result;
    EXPECT_EQ(
        eOlvestraFunc_sendDocumentFN(func.get(), file.u16string().c_str(), u"0", result.ptr()),
        kUnexpected);
    EXPECT_TRUE(result.null());
    EXPECT_EQ(TakeError().description,
              "File \"" + file.string() + "\" changed while it was being sent: " + c.message);
    EXPECT_TRUE(server.Requests().empty()) << "a complete request went out";

    SetProgressHandler({});
    WriteFile(file, "second");
    ASSERT_EQ(
        eOlvestraFunc_sendDocumentFN(func.get(), file.u16string().c_str(), u"0", result.ptr()), 0)
        << TakeError().description;
    EXPECT_EQ(result.text(), "9");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Attachment(server.Requests()[0]), "second");
  }
}

// Files that announce no size (a pipe, an empty file) are read whole before the call.
TEST_F(SendFileFN, FilesWithoutAKnownSizeAreSentWhole) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "9")));
  PointAt(server);
  TempDir dir;
  Ref<eOlvestraFunc> func = NewFunc();
  WriteFile(dir / "empty.bin", "");
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string piped = Octets(200000);
  std::thread writer = FeedFifo(fifo, piped);
  Out result;
  EXPECT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), fifo.u16string().c_str(), u"1", result.ptr()),
            0);
  writer.join();
  EXPECT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), (dir / "empty.bin").u16string().c_str(), u"1",
                                         result.ptr()),
            0);
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(Attachment(requests[0]) == piped);
  EXPECT_EQ(Attachment(requests[1]), "");
}

// The octet at `at` of the document piped in below: no run of it repeats soon.
char PipedOctet(std::uint64_t at) {
  return static_cast<char>(at * 131 + at / 65521);
}

// Takes one request on 127.0.0.1 as it comes and keeps none of it: the attachment is
// checked against PipedOctet octet by octet. Then answers `reply` and closes.
class CheckingServer {
 public:
  explicit CheckingServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CheckingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/EOlvestra"; }
  // The attachment's length, or -1 when an octet differed or the request was malformed.
  std::int64_t Checked() const { return checked_; }

 private:
  void Serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::string head;  // up to the attachment's first octet
    std::uint64_t bodyLeft = 0, attachmentLeft = 0, at = 0;
    bool inAttachment = false;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      std::string_view piece(buffer, static_cast<std::size_t>(got));
      if (!inAttachment) {
        head.append(piece);
        const std::size_t body = head.find("\r\n\r\n");
        const std::size_t part = head.find("application/octet-stream\r\n", body);
        const std::size_t start = part == std::string::npos ? part : head.find("\r\n\r\n", part);
        if (start == std::string::npos) continue;
        const std::size_t length = head.find("Content-Length: ");
        const std::size_t boundary = head.find("\r\n", body + 4) - (body + 4) - 2;
        bodyLeft = std::stoull(head.substr(length + 16)) - (head.size() - body - 4);
        attachmentLeft = bodyLeft + (head.size() - start - 4) - (boundary + 6);
        piece = std::string_view(head).substr(start + 4);
        inAttachment = true;
      } else {
        bodyLeft -= piece.size();
      }
      const std::size_t mine =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), attachmentLeft));
      for (std::size_t i = 0; i < mine; ++i) {
        if (piece[i] != PipedOctet(at + i)) checked_ = -1;
      }
      at += mine;
      attachmentLeft -= mine;
      if (inAttachment && bodyLeft == 0) break;
    }
    if (checked_ == 0) checked_ = static_cast<std::int64_t>(at);
    ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  std::string reply_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::int64_t checked_ = 0;
  std::thread thread_;
};

// Peak memory of this process (kB) since the last ResetPeakMemory, or -1 when the system
// cannot tell.
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

// TMPDIR for as long as it lives.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTempFolder() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// A pipe goes out as a regular file does, by its length and without being held in memory:
// peak memory grows by a fraction of what was sent.
TEST_F(SendFileFN, APipeIsSentInBoundedMemory) {
  if (!ResetPeakMemory() || PeakMemoryKb() < 0) GTEST_SKIP() << "no peak memory figure";
  constexpr std::uint64_t kSize = std::uint64_t{128} << 20;
  CheckingServer server(ReturnReply("sendDocument", "9").octets);
  SetEndpointAddress(server.Url());
  TempDir dir;
  ScopedTempFolder temporaries(dir.path());
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    std::string piece(std::size_t{1} << 16, '\0');
    for (std::uint64_t at = 0; fd >= 0 && at < kSize; at += piece.size()) {
      for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = PipedOctet(at + i);
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    if (fd >= 0) ::close(fd);
  });
  Ref<eOlvestraFunc> func = NewFunc();
  Out result;
  ASSERT_TRUE(ResetPeakMemory());
  const long before = PeakMemoryKb();
  const int32_t hr =
      eOlvestraFunc_sendDocumentFN(func.get(), fifo.u16string().c_str(), u"0", result.ptr());
  const long grown = PeakMemoryKb() - before;
  writer.join();
  ASSERT_EQ(hr, 0) << TakeError().description;
  EXPECT_EQ(result.text(), "9");
  EXPECT_EQ(server.Checked(), static_cast<std::int64_t>(kSize));
  EXPECT_LT(grown, 32 * 1024) << "kB of peak memory for " << (kSize >> 20) << " MiB sent";
  // The copy went with the call: nothing is left in the temporary folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What went out as the body's length is the size at opening; reads still see the file as it
// is, so that a file that grew meanwhile is noticed.
TEST(SendFileTest, TakesTheSizeOnceAtOpeningAndReadsAtAnyOffset) {
  TempDir dir;
  WriteFile(dir / "f.bin", "0123456789");
  SendFile file(dir / "f.bin");
  ASSERT_TRUE(file.Streamed());
  std::ofstream(dir / "f.bin", std::ios::binary | std::ios::app) << "abc";
  EXPECT_EQ(file.Size(), 10u);
  char buffer[16] = {};
  ASSERT_EQ(file.ReadAt(7, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_EQ(file.ReadAt(10, buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(file.ReadAt(13, buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace eolvestra::test
