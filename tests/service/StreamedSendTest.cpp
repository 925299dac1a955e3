// A document read as it goes out: the same octets on the wire as one sent from memory, and
// a source that shrinks or grows meanwhile fails the call without a complete request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "common/Failure.h"
#include "common/TempDir.h"
#include "platform/base/Errors.h"
#include "platform/soap/SoapHttp.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

using StreamedSend = ServiceStateTest;

// Yields `octets` but announces `announced` as its size.
class TextSource final : public HttpBodySource {
 public:
  TextSource(std::string octets, std::uint64_t announced)
      : octets_(std::move(octets)), announced_(announced) {}
  std::uint64_t Size() const override { return announced_; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
    if (offset >= octets_.size()) return 0;
    std::size_t n = std::min<std::size_t>(size, octets_.size() - offset);
    std::memcpy(into, octets_.data() + offset, n);
    return n;
  }
  [[noreturn]] void RaiseSizeChanged(std::uint64_t got) const override {
    throw EFileError("source changed after " + std::to_string(got));
  }

 private:
  std::string octets_;
  std::uint64_t announced_;
};

// The request with its time stamp (boundary and Content-Id) replaced by a fixed text.
std::string WithoutStamp(std::string request) {
  std::smatch m;
  const std::string head = RequestHead(request);
  if (!std::regex_search(head, m, std::regex("boundary=\"----=_Part_([0-9.]+)\""))) return request;
  const std::string stamp = m[1];
  for (std::size_t at = request.find(stamp); at != std::string::npos;
       at = request.find(stamp, at)) {
    request.replace(at, stamp.size(), "STAMP");
  }
  return request;
}

TEST_F(StreamedSend, SendsTheSameOctetsAsTheDocumentInMemory) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "7")));
  PointAt(server);
  for (std::size_t size : {std::size_t{1}, std::size_t{65536}, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(size);
    const std::string octets = Octets(size);
    TextSource source(octets, octets.size());
    ASSERT_EQ(SOAPSendDocument(source, true), u"7");
    ASSERT_EQ(SOAPSendDocument(octets, true), u"7");
  }
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  for (std::size_t i = 0; i < requests.size(); i += 2) {
    EXPECT_TRUE(WithoutStamp(requests[i]) == WithoutStamp(requests[i + 1]))
        << "streamed and in-memory requests differ, pair " << i / 2;
  }
}

TEST_F(StreamedSend, ASourceThatShrinksOrGrowsFailsAndTheNextCallCarriesNothingOfIt) {
  struct Case {
    const char* name;
    std::size_t yields;
    std::size_t announced;
    const char* message;
  } cases[] = {
      {"shrinks", 300000, 400000, "source changed after 300000"},
      {"grows", 300000, 200000, "source changed after 200001"},
      {"empty", 0, 100000, "source changed after 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "7")));
    PointAt(server);
    TextSource source(Octets(c.yields), c.announced);
    EXPECT_EQ(FailureOf([&] { SOAPSendDocument(source, false); }),
              (Failure{"EFileError", c.message}));
    EXPECT_TRUE(server.Requests().empty()) << "a complete request went out";

    ASSERT_EQ(SOAPSendDocument(std::string("next"), false), u"7");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The second part holds exactly the next call's attachment.
    const std::string body = RequestBody(server.Requests()[0]);
    EXPECT_NE(body.find("\r\n\r\nnext\r\n--"), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace eolvestra::test
