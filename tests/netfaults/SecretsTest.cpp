// Passwords, the session identifier and document contents never show up in what the
// library tells anyone: error texts, message boxes, or anything it writes to stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/LoopbackServer.h"
#include "common/TempDir.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/os/AnsiText.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

const std::string kPassword = "PwMarker9137";
const std::string kNewPassword = "PwMarkerNew4420";
const std::string kGuid = "GuidMarker5521";
const std::string kDocument = "DocMarker7713";
const std::vector<std::string> kMarkers = {kPassword, kNewPassword, kGuid, kDocument};

std::u16string Wide(const std::string& utf8) {
  return ansi::Utf8ToUtf16(utf8);
}
std::string Narrow(const char16_t* text) {
  return text ? ansi::Utf16ToUtf8(text) : "";
}

// Everything the library said: message boxes, error records and stderr.
class Said {
 public:
  Said() : file_(dir_ / "stderr.txt") {
    eolv_SetMessageHandler(
        [](const char16_t* text, void* self) {
          static_cast<Said*>(self)->texts_.push_back("message: " + Narrow(text));
        },
        this);
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~Said() { Restore(); }

  // Takes the error record of a failed call.
  void Collect(int32_t code) {
    if (code == EOLV_S_OK) return;
    char16_t* description = nullptr;
    eolv_GetErrorInfo(&description, nullptr, nullptr);
    texts_.push_back("error: " + Narrow(description));
    eolv_FreeString(description);
  }

  std::vector<std::string> All() {
    Restore();
    std::vector<std::string> all = texts_;
    all.push_back("stderr: " + ReadFile(file_));
    return all;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    eolv_SetMessageHandler(nullptr, nullptr);
  }

  TempDir dir_;
  std::filesystem::path file_;
  int saved_ = -1;
  std::vector<std::string> texts_;
};

class Secrets : public ServiceStateTest {};

// Every method that carries a secret, against servers that fail in every way; the
// failures must be reported (so there is text to look into) without the secrets.
TEST_F(Secrets, NeverInMessagesErrorsOrStderr) {
  const std::string fault = SoapEnvelope(
      "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Refused"
      "</faultstring></soapenv:Fault>");
  const std::vector<Reply> failures = {
      HttpReply(500, "Internal Server Error", "text/xml", fault),
      HttpReply(404, "Not Found", "text/xml", ""),
      HttpReply(200, "OK", "text/html", "<html>login page</html>"),
      HttpReply(200, "OK", "text/xml", "not xml at all"),
      SoapReply(SoapEnvelope("<r xmlns=\"urn:x\"><a>1</a><b>2</b></r>")),
      {"", Reply::Action::Close},
  };
  TempDir dir;
  const std::u16string received = Wide((dir / "in.bin").string());
  eOlvestraFunc* func = nullptr;
  GetOlvestraFunc(&func);
  Said said;
  int failed = 0;
  auto call = [&](int32_t code) {
    failed += code != EOLV_S_OK;
    said.Collect(code);
  };
  for (const Reply& failure : failures) {
    // A login that works first, so the session identifier is the marker.
    LoopbackServer server(LoopbackServer::InTurn({ReturnReply("login", kGuid), failure}));
    PointAt(server);
    char16_t* out = nullptr;
    call(eOlvestraFunc_login(func, u"ana", Wide(kPassword).c_str(), &out));
    ASSERT_EQ(Narrow(out), kGuid);
    eolv_FreeString(out);
    int32_t number = 0;
    call(eOlvestraFunc_login(func, u"ana", Wide(kPassword).c_str(), nullptr));
    call(eOlvestraFunc_changePassword(func, Wide(kPassword).c_str(), Wide(kNewPassword).c_str()));
    call(eOlvestraFunc_isUserEDIEnabled(func, u"ana", Wide(kPassword).c_str(), u"1", &number));
    call(eOlvestraFunc_sendDocument(func, Wide(kDocument).c_str(), u"0", nullptr));
    call(eOlvestraFunc_receiveDocumentFN(func, 1, received.c_str()));
    call(eOlvestraFunc_getMyRoles(func, nullptr));
    call(eOlvestraFunc_checkGUID(func, Wide(kGuid).c_str(), nullptr));
    call(eOlvestraFunc_transformDocument(func, Wide(kDocument).c_str(), u"pdf", nullptr));
  }
  // Local coding fails on nothing, but must not talk about its key either.
  char16_t* coded = nullptr;
  call(eOlvestraFunc_zakodiraj(func, Wide(kDocument).c_str(), Wide(kPassword).c_str(), &coded));
  call(eOlvestraFunc_odkodiraj(func, coded, Wide(kPassword).c_str(), nullptr));
  eolv_FreeString(coded);
  eolv_Release(func);

  const std::vector<std::string> all = said.All();
  EXPECT_GE(failed, 6 * 7) << "the servers were meant to make the calls fail";
  EXPECT_GT(all.size(), 6u * 7u);
  for (const std::string& text : all) {
    for (const std::string& marker : kMarkers) {
      EXPECT_EQ(text.find(marker), std::string::npos) << marker << " in " << text;
    }
  }
}

}  // namespace
}  // namespace eolvestra::test
