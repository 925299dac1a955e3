// The function object through the C interface, against a loopback service.
#include <filesystem>
#include <string>

#include "common/Failure.h"
#include "common/MessageCapture.h"
#include "common/TempDir.h"
#include "platform/base/Errors.h"
#include "surface/SurfaceSupport.h"
#include "surface/UeOlvestraFunc.h"

namespace eolvestra::test {
namespace {

using FunctionObject = ServiceStateTest;

TEST(BooleanRule, ReadsNumbersAndWordsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool value;
  } accepted[] = {
      {"1", true},    {"-1", true},     {"2", true},      {"0", false},
      {"0.0", false}, {"0.5", true},    {"+3", true},     {"1e3", true},
      {"-0", false},  {"True", true},   {"TRUE", true},   {"true", true},
      {"tRuE", true}, {"False", false}, {"FALSE", false}, {"false", false},
  };
  for (const Case& c : accepted) {
    EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
  }
  for (const char* text : {"", "yes", "no", " 1", "1 ", "0x1", "inf", "nan", "1,5", "Truee", "T"}) {
    EXPECT_EQ(test::FailureOf([&] { StrToBool(text); }),
              (test::Failure{"EConvertError",
                             "'" + std::string(text) + "' is not a valid boolean value"}));
  }
}

TEST_F(FunctionObject, EndpointSwitchSequences) {
  Ref<eOlvestraFunc> func = NewFunc();
  const std::string prod = ProductionHost();
  const std::string testHost = TestHost();
  EXPECT_EQ(EndpointAddress(), "") << "the default service URL is used until a switch is set";

  ASSERT_EQ(eOlvestraFunc_useSSL(func.get(), u"1"), 0);
  EXPECT_EQ(EndpointAddress(), "https://" + prod + "/EOlvestra");
  ASSERT_EQ(eOlvestraFunc_useTest(func.get(), u"0"), 0);
  EXPECT_EQ(EndpointAddress(), "https://" + prod + "/EOlvestra");
  ASSERT_EQ(eOlvestraFunc_useTest(func.get(), u"TRUE"), 0);
  EXPECT_EQ(EndpointAddress(), "https://" + testHost + "/quveolvestra/services/EOlvestra");

  // A failing text changes neither flag nor the address.
  EXPECT_EQ(eOlvestraFunc_useSSL(func.get(), u"yes"), kUnexpected);
  EXPECT_EQ(TakeError().description, "'yes' is not a valid boolean value");
  EXPECT_EQ(eOlvestraFunc_useTest(func.get(), u""), kUnexpected);
  EXPECT_TRUE(UseSSL());
  EXPECT_TRUE(UseTest());
  EXPECT_EQ(EndpointAddress(), "https://" + testHost + "/quveolvestra/services/EOlvestra");

  // Another object shares the library-wide switches.
  Ref<eOlvestraFunc> other = NewFunc();
  ASSERT_EQ(eOlvestraFunc_useSSL(other.get(), u"False"), 0);
  EXPECT_EQ(EndpointAddress(), "http://" + testHost + "/quveolvestra/services/EOlvestra");
}

TEST_F(FunctionObject, OnlyUseTestFalseMovesToProductionOverHttp) {
  Ref<eOlvestraFunc> func = NewFunc();
  ASSERT_EQ(eOlvestraFunc_useTest(func.get(), u"False"), 0);
  EXPECT_EQ(EndpointAddress(), "http://" + ProductionHost() + "/EOlvestra");
}

TEST_F(FunctionObject, VersionAndCheckGuidGoToTheService) {
  LoopbackServer server(LoopbackServer::InTurn(
      {ReturnReply("version", "2.5"), ReturnReply("echo", "other"), ReturnReply("echo", "same")}));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  Out result;
  ASSERT_EQ(eOlvestraFunc_version(func.get(), result.ptr()), 0) << TakeError().description;
  EXPECT_EQ(result.text(), "2.5");

  ASSERT_EQ(eOlvestraFunc_checkGUID(func.get(), u"g-1", result.ptr()), 0);
  EXPECT_EQ(result.text(), "-1") << "the echo differs from the text sent";
  EXPECT_EQ(SessionGuid(), "g-1");
  ASSERT_EQ(eOlvestraFunc_checkGUID(func.get(), u"same", result.ptr()), 0);
  EXPECT_EQ(result.text(), "0");
  EXPECT_EQ(SessionGuid(), "g-1");
}

TEST_F(FunctionObject, FailedServiceCallLeavesOutputNullAndStoresLastError) {
  LoopbackServer server(LoopbackServer::Always(FaultReply("No such role")));
  PointAt(server);
  eOlvestraFunc* handle = nullptr;
  GetOlvestraFunc(&handle);
  Ref<eOlvestraFunc> func(handle);
  auto& object = static_cast<TeOlvestraFunc&>(*TAutoObject::FromHandle(handle));
  Out result;
  EXPECT_EQ(eOlvestraFunc_getMyRoles(func.get(), result.ptr()), kUnexpected);
  EXPECT_TRUE(result.null());
  EXPECT_EQ(TakeError().description, "No such role");
  EXPECT_EQ(object.LastError(), "No such role");

  // The coding methods have no guard: LastError keeps the earlier failure.
  ASSERT_EQ(eOlvestraFunc_zakodiraj(func.get(), u"text", u"pw", result.ptr()), 0);
  EXPECT_EQ(object.LastError(), "No such role");
}

TEST_F(FunctionObject, SendDocumentWithEmptyFlagSendsFalse) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "42")));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  Out result;
  ASSERT_EQ(eOlvestraFunc_sendDocument(func.get(), u"<doc/>", u"", result.ptr()), 0)
      << TakeError().description;
  EXPECT_EQ(result.text(), "42");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string body = RequestBody(server.Requests()[0]);
  EXPECT_NE(body.find(">false</isArchived>"), std::string::npos) << body;
  EXPECT_NE(body.find("<doc/>"), std::string::npos) << "the document is the attachment";
}

TEST_F(FunctionObject, SendDocumentFNChecksTheFileBeforeTheFlag) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "1")));
  PointAt(server);
  TempDir dir;
  Ref<eOlvestraFunc> func = NewFunc();
  Out result;
  const std::u16string missing = (dir / "missing.xml").u16string();
  EXPECT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), missing.c_str(), u"yes", result.ptr()),
            kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot open file \"" + (dir / "missing.xml").string() +
                                         "\". No such file or directory");

  WriteFile(dir / "doc.bin", std::string("\x00\x81\xff", 3));
  const std::u16string present = (dir / "doc.bin").u16string();
  EXPECT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), present.c_str(), u"", result.ptr()),
            kUnexpected);
  EXPECT_EQ(TakeError().description, "'' is not a valid boolean value");
  EXPECT_TRUE(server.Requests().empty()) << "the service must not be called";

  ASSERT_EQ(eOlvestraFunc_sendDocumentFN(func.get(), present.c_str(), u"-1", result.ptr()), 0);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string body = RequestBody(server.Requests()[0]);
  EXPECT_NE(body.find(std::string("\x00\x81\xff", 3)), std::string::npos)
      << "octets sent unchanged";
  EXPECT_NE(body.find(">true</isArchived>"), std::string::npos);
}

TEST_F(FunctionObject, ReceiveDocumentFNWritesTheOctetsUnchanged) {
  // Bytes that windows-1250 leaves undefined, a zero and a high byte.
  const std::string document("%PDF\x00\x81\x83\x88\x90\x98\xff\r\n", 13);
  LoopbackServer server(LoopbackServer::Always(ReceiveReply(document)));
  PointAt(server);
  TempDir dir;
  Ref<eOlvestraFunc> func = NewFunc();
  const std::u16string target = (dir / "received.pdf").u16string();
  ASSERT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 7, target.c_str()), 0)
      << TakeError().description;
  EXPECT_EQ(ReadFile(dir / "received.pdf"), document);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(FunctionObject, AnswerWithoutAttachmentGivesAnEmptyFile) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("receiveDocument", "nothing attached")));
  PointAt(server);
  TempDir dir;
  WriteFile(dir / "doc.xml", "old");
  Ref<eOlvestraFunc> func = NewFunc();
  const std::u16string target = (dir / "doc.xml").u16string();
  ASSERT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 3, target.c_str()), 0)
      << TakeError().description;
  EXPECT_EQ(ReadFile(dir / "doc.xml"), "");
}

TEST_F(FunctionObject, FailedReceiveLeavesAnExistingFileUntouched) {
  LoopbackServer server(LoopbackServer::Always(FaultReply("Document 7 is not yours")));
  PointAt(server);
  TempDir dir;
  WriteFile(dir / "kept.xml", "previous content");
  Ref<eOlvestraFunc> func = NewFunc();
  const std::u16string target = (dir / "kept.xml").u16string();
  EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 7, target.c_str()), kUnexpected);
  EXPECT_EQ(TakeError().description, "Document 7 is not yours");
  EXPECT_EQ(ReadFile(dir / "kept.xml"), "previous content");

  const std::u16string absent = (dir / "absent.xml").u16string();
  EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 7, absent.c_str()), kUnexpected);
  EXPECT_FALSE(std::filesystem::exists(dir / "absent.xml")) << "nothing is created on failure";
}

TEST_F(FunctionObject, ReceiveIntoAnUncreatableFileReportsTheCreateMessage) {
  LoopbackServer server(LoopbackServer::Always(ReceiveReply("doc")));
  PointAt(server);
  TempDir dir;
  Ref<eOlvestraFunc> func = NewFunc();
  const std::filesystem::path target = dir / "no-such-folder" / "x.xml";
  EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func.get(), 1, target.u16string().c_str()),
            kUnexpected);
  EXPECT_EQ(TakeError().description,
            "Cannot create file \"" + target.string() + "\". No such file or directory");
}

TEST_F(FunctionObject, LoginFailureIsShownAndSucceedsWithEmptyGuid) {
  SetEndpointAddress("http://127.0.0.1:1/EOlvestra");  // nothing listens on port 1
  SetSessionGuid("earlier");
  MessageCapture shown;
  Ref<eOlvestraFunc> func = NewFunc();
  Out guid;
  ASSERT_EQ(eOlvestraFunc_login(func.get(), u"user", u"pw", guid.ptr()), 0);
  EXPECT_EQ(guid.text(), "");
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_EQ(shown.messages[0], "Servis is not available!");
  EXPECT_EQ(SessionGuid(), "earlier");
}

// The identifier is kept as 8-bit text, like every other text of the library, and widened
// again when the host reads it or a call sends it.
TEST_F(FunctionObject, LoginKeepsAGuidOutsideAsciiAsTheServiceSentIt) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("login", "\u017d-1"), ReturnReply("getMyRoles", "r")}));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  Out guid;
  ASSERT_EQ(eOlvestraFunc_login(func.get(), u"user", u"pw", guid.ptr()), 0);
  EXPECT_EQ(guid.text(), "\u017d-1");
  EXPECT_EQ(SessionGuid(), ansi::ToAnsi(u"\u017d-1"));
  Out roles;
  ASSERT_EQ(eOlvestraFunc_getMyRoles(func.get(), roles.ptr()), 0) << TakeError().description;
  const std::string body = RequestBody(server.Requests().at(1));
  EXPECT_NE(body.find("<guid>\u017d-1</guid>"), std::string::npos) << body;
}

TEST_F(FunctionObject, IsUserEDIEnabledGivesTheInteger) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("isUserEDIEnabled", "3")));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  int32_t enabled = -5;
  ASSERT_EQ(eOlvestraFunc_isUserEDIEnabled(func.get(), u"u", u"p", u"SI123", &enabled), 0);
  EXPECT_EQ(enabled, 3);
  const std::string body = RequestBody(server.Requests().at(0));
  EXPECT_NE(body.find("<TaxId>SI123</TaxId>"), std::string::npos) << body;
}

TEST(PasswordCoding, RoundTripsAndKeepsEmptyTextEmpty) {
  Ref<eOlvestraFunc> func = NewFunc();
  Out coded;
  Out decoded;
  ASSERT_EQ(eOlvestraFunc_zakodiraj(func.get(), u"Geslo čšž 123", u"skrivno", coded.ptr()), 0);
  const std::u16string codedText = U16(coded.text());
  EXPECT_NE(codedText, u"Geslo čšž 123");
  for (char16_t c : codedText) {
    EXPECT_TRUE(c >= u'a' && c <= u'p') << "coded text is letters a..p";
  }
  ASSERT_EQ(eOlvestraFunc_odkodiraj(func.get(), codedText.c_str(), u"skrivno", decoded.ptr()), 0);
  EXPECT_EQ(decoded.text(), "Geslo čšž 123");
  ASSERT_EQ(eOlvestraFunc_odkodiraj(func.get(), codedText.c_str(), u"drugo", decoded.ptr()), 0);
  EXPECT_NE(decoded.text(), "Geslo čšž 123") << "another password does not decode";

  for (const char16_t* password : {u"", u"x", u"dolgo geslo"}) {
    ASSERT_EQ(eOlvestraFunc_zakodiraj(func.get(), u"", password, coded.ptr()), 0);
    EXPECT_EQ(coded.text(), "");
  }
  ASSERT_EQ(eOlvestraFunc_zakodiraj(func.get(), nullptr, nullptr, coded.ptr()), 0)
      << "NULL reads as empty";
  EXPECT_EQ(coded.text(), "");
}

}  // namespace
}  // namespace eolvestra::test
