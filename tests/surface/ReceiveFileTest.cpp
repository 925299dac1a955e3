// receiveDocumentFN writes the document to its file as the answer arrives: the same rules for
// malformed answers as an answer split whole, an existing file kept whole whenever the call
// fails, and a write failure on the way that ends the call with the create message.
#include <filesystem>
#include <optional>
#include <string>

#include "common/TempDir.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

using ReceiveFileFN = ServiceStateTest;

const std::string kD = "------=_Part_7_1";
const std::string kType = "multipart/related; type=\"text/xml\"; boundary=\"" + kD.substr(2) + "\"";

std::string Envelope() {
  return SoapEnvelope(
      "<ns:receiveDocumentResponse xmlns:ns=\"urn:x\"><ns:receiveDocumentReturn>ok"
      "</ns:receiveDocumentReturn></ns:receiveDocumentResponse>");
}

TEST_F(ReceiveFileFN, MalformedAnswersFollowTheSameRulesAsWhenSplitWhole) {
  const std::string large = Octets((std::size_t{5} << 20) + 3);
  const std::string head = kD + "\r\nContent-Type: text/xml\r\n\r\n" + Envelope() + "\r\n" + kD;
  const std::string unended(3 << 20, 'u');
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> file;  // nullopt: the call fails and the old file stays
  } cases[] = {
      {"large document", ReceiveReply(large), large},
      {"no closing delimiter: a document cut off",
       HttpReply(200, "OK", kType,
                 head + "\r\nContent-Type: application/octet-stream\r\n\r\n" + large),
       std::nullopt},
      {"closed right after the envelope: no document", HttpReply(200, "OK", kType, head + "--"),
       ""},
      {"status 500 without a fault",
       HttpReply(500, "Internal Server Error", kType,
                 head + "\r\nContent-Type: application/octet-stream\r\n\r\n" + large + "\r\n" + kD +
                     "--"),
       std::nullopt},
      {"part headers that never end: from the part's fourth octet",
       HttpReply(200, "OK", kType, head + "\r\n" + unended + "\r\n" + kD + "--"),
       unended.substr(1)},
      {"header end after a long run: the document starts there",
       HttpReply(200, "OK", kType, head + "\r\n" + unended + "\r\n\r\nlate\r\n" + kD + "--"),
       "late"},
      {"fewer than two delimiters", HttpReply(200, "OK", kType, kD + "\r\n\r\n" + Envelope()),
       std::nullopt},
      {"fault", FaultReply("No such document"), std::nullopt},
  };
  TempDir dir;
  const auto target = dir / "received.bin";
  Ref<eOlvestraFunc> func = NewFunc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Always(c.reply));
    PointAt(server);
    WriteFile(target, "EARLIER");
    const int32_t hr = eOlvestraFunc_receiveDocumentFN(func.get(), 1, target.u16string().c_str());
    const std::string error = hr == 0 ? "" : TakeError().description;
    EXPECT_EQ(hr == 0, c.file.has_value()) << error;
    EXPECT_TRUE(ReadFile(target) == c.file.value_or("EARLIER")) << "file content differs";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
  }
}

// The failing write stops the transfer; the next call starts afresh.
TEST_F(ReceiveFileFN, AWriteThatFailsOnTheWayEndsTheCallWithTheCreateMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LoopbackServer server(LoopbackServer::Always(ReceiveReply(Octets(std::size_t{4} << 20))));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 1, u"/dev/full"), kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot create file \"/dev/full\". No space left on device");
  TempDir dir;
  ASSERT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 1, (dir / "x").u16string().c_str()), 0)
      << TakeError().description;
  EXPECT_TRUE(ReadFile(dir / "x") == Octets(std::size_t{4} << 20));
}

}  // namespace
}  // namespace eolvestra::test
