// sendDocumentFN reads the file as the request goes out: octets unchanged, and a file that
// changes meanwhile fails the call clearly without harming the next one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/Fifo.h"
#include "common/TempDir.h"
#include "platform/FileAccess.h"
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
