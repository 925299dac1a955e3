// Damaged requests are read or refused with a fault; no other failure gets out.
#include <gtest/gtest.h>

#include "Mime.h"
#include "SandboxClient.h"
#include "SoapMessage.h"

namespace eolvestra::sandbox::test {
namespace {

class Reader {
 public:
  void Check(const std::string& contentType, const std::string& body) {
    try {
      RequestBody request = ReadRequestBody(contentType, body);
      SoapCall call = ReadSoapCall(request.envelope, kNs, "\"sendDocument\"");
      (void)TakeAttachment(request, call.DocumentReference());
      ++read;
    } catch (const Fault&) {
      ++refused;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a fault: " << e.what() << "\nbody: " << body;
    }
  }
  int read = 0;
  int refused = 0;
};

// The library's framing, and a body that refers to its attachment as generated stubs do.
Body Referencing() {
  std::string envelope = RequestEnvelope("sendDocument", {{"guid", "g"}, {"isArchived", "1"}});
  envelope.insert(envelope.find("</sendDocument>"), "<document href=\"cid:a%40b\" xmlns=\"\"/>");
  return Body{"multipart/related; type=\"text/xml\"; start=\"<r>\"; boundary=\"B\"",
              "--B\r\nContent-Id: <r>\r\n\r\n" + envelope +
                  "\r\n--B\r\nContent-Id: <a@b>\r\n\r\ndoc\r\n--B--\r\n"};
}

class SandboxRobustnessTest : public ::testing::TestWithParam<Body> {};

TEST_P(SandboxRobustnessTest, EveryTruncationAndCorruptionIsReadOrRefused) {
  const Body& request = GetParam();
  Reader reader;
  for (size_t n = 0; n <= request.octets.size(); ++n) {
    reader.Check(request.contentType, request.octets.substr(0, n));
  }
  for (size_t n = 0; n <= request.contentType.size(); ++n) {
    reader.Check(request.contentType.substr(0, n), request.octets);
  }
  for (size_t i = 0; i < request.octets.size(); ++i) {
    for (char c : {'\0', '-', '\r', '\n', '<', '>', '"', '&', '\xff'}) {
      std::string damaged = request.octets;
      damaged[i] = c;
      reader.Check(request.contentType, damaged);
    }
  }
  EXPECT_GT(reader.read, 0);  // the intact request and harmless changes still read
  EXPECT_GT(reader.refused, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, SandboxRobustnessTest,
    ::testing::Values(LibraryMultipart(RequestEnvelope("sendDocument",
                                                       {{"guid", "g"}, {"isArchived", "true"}}),
                                       "doc\r\n"),
                      Referencing()));

}  // namespace
}  // namespace eolvestra::sandbox::test
