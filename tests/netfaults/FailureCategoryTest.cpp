// Failures a host can tell apart: each kind of failure reaches the C++ exception and
// eolv_GetFailureDetail with its category, status and fault code, while the result code and
// the description stay what they were.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "BuildSettings.h"
#include "common/MessageCapture.h"
#include "common/TempDir.h"
#include "eOlvestraSOAP/eOlvestraSOAP.hpp"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

using eOlvestraSOAP::FailureCategory;

// Builds a SOAP fault under status 500. The rows below tell it apart from a bare 500: with a fault
// in the body the category is SoapFault and the fault code is kept, while a 500 whose body holds
// no fault is reported as HttpStatus.
Reply Fault(const std::string& code, const std::string& text) {
  return HttpReply(500, "Internal Server Error", "text/xml",
                   SoapEnvelope("<soapenv:Fault><faultcode>" + code + "</faultcode><faultstring>" +
                                text + "</faultstring></soapenv:Fault>"));
}

// One row of the table: what the server answers, which call is made, and what the failure must
// carry. A status of 0 means the failure names no HTTP status, and an empty fault code means the
// service sent none.
struct Case {
  const char* name;
  Reply reply;
  std::function<void(eOlvestraSOAP::Function&)> call;
  FailureCategory category;
  std::int32_t httpStatus;
  std::string faultCode;
};

class FailureCategoryTest : public ServiceStateTest {};

// One Function object serves each row in turn, so a failure that left its category, status or
// fault code behind would show up in the row after it.
TEST_F(FailureCategoryTest, EachFailureCarriesItsKind) {
  const auto version = [](eOlvestraSOAP::Function& f) { f.version(); };
  // Announces 500 octets but sends only the two octets "<x" before the connection closes. The
  // transfer itself breaks off, so the row expects status 0 although the status line said 200.
  const Reply cut{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 500\r\n\r\n<x",
                  Reply::Action::AnswerAndClose};
  const std::string b = "----=_Part_4_4.4";
  // A multipart body without its closing delimiter ("--" + b + "--"): the XML part is whole, the
  // document part never ends. Here the failure is in the content, so its rows expect InvalidAnswer
  // together with status 200.
  const Reply cutDocument = HttpReply(
      200, "OK", "multipart/related; type=\"text/xml\"; boundary=\"" + b + "\"",
      "--" + b + "\r\nContent-Type: text/xml\r\n\r\n" + ReturnEnvelope("receiveDocument", "ok") +
          "\r\n--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\nthe first octets");
  const TempDir dir;
  // The receiving row captures this path by reference, so it and the directory must stay in scope
  // until the loop is done.
  const std::string target = (dir / "received.xml").string();
  // The last two rows get a reply that would succeed. Their failure can come only from the
  // argument or the local file, which is why they expect no HTTP status.
  const std::vector<Case> cases = {
      {"error status", HttpReply(404, "Not Found", "text/xml", "gone"), version,
       FailureCategory::HttpStatus, 404, ""},
      {"SOAP fault", Fault("SOAP-ENV:Server", "No such user"), version, FailureCategory::SoapFault,
       500, "SOAP-ENV:Server"},
      {"HTML answer", HttpReply(200, "OK", "text/html", "<html/>"), version,
       FailureCategory::InvalidAnswer, 200, ""},
      {"not XML", HttpReply(200, "OK", "text/xml", "<<<"), version, FailureCategory::InvalidAnswer,
       200, ""},
      {"answer cut off", cut, version, FailureCategory::InvalidAnswer, 0, ""},
      {"status 500 without a fault",
       HttpReply(500, "Internal Server Error", "text/xml", ReturnEnvelope("version", "v")), version,
       FailureCategory::HttpStatus, 500, ""},
      {"status 500 with a body that is not SOAP",
       HttpReply(500, "Internal Server Error", "text/xml", "<<<"), version,
       FailureCategory::HttpStatus, 500, ""},
      {"document cut off, into a file", cutDocument,
       [&](eOlvestraSOAP::Function& f) { f.receiveDocumentFN(1, target); },
       FailureCategory::InvalidAnswer, 200, ""},
      {"document cut off, with a commit", cutDocument,
       [](eOlvestraSOAP::Function& f) { f.receiveDocumentCommit(1, true); },
       FailureCategory::InvalidAnswer, 200, ""},
      {"integer answer that is no number", ReturnReply("isUserEDIEnabled", "many"),
       [](eOlvestraSOAP::Function& f) { f.isUserEDIEnabled("u", "p", "t"); },
       FailureCategory::InvalidAnswer, 0, ""},
      {"bad boolean argument", ReturnReply("sendDocument", "ok"),
       [](eOlvestraSOAP::Function& f) { f.sendDocument("doc", "perhaps"); }, FailureCategory::Input,
       0, ""},
      {"missing file", ReturnReply("sendDocument", "ok"),
       [](eOlvestraSOAP::Function& f) { f.sendDocumentFN("/nonexistent/dir/file.xml", "0"); },
       FailureCategory::File, 0, ""},
  };
  eOlvestraSOAP::Function function;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has its own server, which gives the same reply to every request, and the endpoint
    // must be moved to it before the call.
    LoopbackServer server(LoopbackServer::Always(c.reply));
    PointAt(server);
    try {
      c.call(function);
      // ADD_FAILURE records the miss without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "the call succeeded";
    } catch (const eOlvestraSOAP::Error& e) {
      // The result code is the same for each row: a host that looks only at it can't tell these
      // failures apart, and the category is what makes the difference.
      EXPECT_EQ(e.code(), EOLV_E_UNEXPECTED);
      EXPECT_EQ(e.category(), c.category) << e.what();
      EXPECT_EQ(e.detail().httpStatus, c.httpStatus);
      EXPECT_EQ(e.detail().faultCode, c.faultCode);
      EXPECT_FALSE(e.detail().cause.empty());
      // Still readable after the exception took the error record.
      auto again = eOlvestraSOAP::LastFailure();
      // Ends the test if there is no record, since the next line dereferences it.
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->category, c.category);
    }
  }
  // A call that works clears it.
  LoopbackServer good(LoopbackServer::Always(ReturnReply("version", "v")));
  // The last row left a failure behind. A successful call has to remove it, or a host asking
  // afterwards would take the old failure for a new one.
  PointAt(good);
  EXPECT_EQ(function.version(), "v");
  EXPECT_FALSE(eOlvestraSOAP::LastFailure().has_value());
}

// The proxy comes from the environment, as libcurl reads it for each transfer.
class ProxyFromEnvironment {
 public:
  // Sets the stage for one transfer: variables that could redirect it or exempt a host from the
  // proxy are saved and removed, even when `proxy` is empty, so that a proxy set on the machine
  // running the tests can't change the outcome.
  explicit ProxyFromEnvironment(const std::string& proxy) {
    for (const char* name : {"http_proxy", "no_proxy", "NO_PROXY"}) {
      // The value is copied into `saved_` before the variable is unset, because the pointer from
      // getenv need not stay valid after that.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    if (!proxy.empty()) ::setenv("http_proxy", proxy.c_str(), 1);
  }
  // Removes http_proxy first: if it was not set before, nothing in `saved_` would overwrite it and
  // the test's proxy would stay in force.
  ~ProxyFromEnvironment() {
    ::unsetenv("http_proxy");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // A copy would restore the environment on its own destruction, while the first object still
  // relies on its setting.
  ProxyFromEnvironment(const ProxyFromEnvironment&) = delete;
  ProxyFromEnvironment& operator=(const ProxyFromEnvironment&) = delete;

 private:
  // Holds only the variables that were set; one that was missing stays missing after the restore.
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A name that does not resolve is told apart from a connection refused: the one is a wrong
// setting, the other a service that is down.
TEST_F(FailureCategoryTest, UnknownHostAndRefusedConnectionNameWhatFailed) {
  const std::string port = std::to_string(ClosedPort());
  const std::string refused = "http://127.0.0.1:" + port + "/EOlvestra";
  const std::string unknown = "http://" + UnresolvableHost() + ":1/EOlvestra";
  // The third row uses the same address as the first but an unresolvable proxy. The failure must
  // then name the proxy and not the refused address, since the proxy has to be found first.
  const struct Attempt {
    const char* what;
    std::string url;
    std::string proxy;
    FailureCategory category;
    std::string cause;
  } cases[] = {
      {"refused", refused, "", FailureCategory::Connect,
       "Failed to connect to 127.0.0.1 port " + port + ": Connection refused"},
      {"unknown host", unknown, "", FailureCategory::UnknownHost,
       "Could not resolve host: " + UnresolvableHost()},
      {"unknown proxy", refused, "http://" + UnresolvableHost() + ":1",
       FailureCategory::UnknownHost, "Could not resolve proxy: " + UnresolvableHost()},
  };
  eOlvestraSOAP::Function function;
  for (const Attempt& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass of the loop and must exist before the call, as the environment is read
    // for each transfer.
    const ProxyFromEnvironment proxy(c.proxy);
    SetEndpointAddress(c.url);
    try {
      function.version();
      ADD_FAILURE() << "the call succeeded";
    } catch (const eOlvestraSOAP::Error& e) {
      EXPECT_EQ(e.category(), c.category) << e.what();
      EXPECT_EQ(e.detail().cause, c.cause);
      // The description keeps its form.
      EXPECT_TRUE(std::string(e.what()).ends_with(" - URL:" + c.url + " - SOAPAction:version"))
          << e.what();
    }
  }
}

// Each block has its own server that never answers, so only the limit or the handler under test
// can end the call.
TEST_F(FailureCategoryTest, StallAndCancelAreTimeoutAndCancelled) {
  eOlvestraSOAP::Function function;
  {
    SetStallTimeout(1);
    LoopbackServer server(LoopbackServer::Always({"", Reply::Action::Hang}));
    PointAt(server);
    EXPECT_THROW(function.version(), eOlvestraSOAP::Error);
    EXPECT_EQ(eOlvestraSOAP::LastFailure()->category, FailureCategory::Timeout);
  }
  {
    // A limit for the whole call, in fractions of a second, beside a long stall limit.
    ASSERT_EQ(eolv_SetTimeLimits(0, 60, 0.3), EOLV_S_OK);
    LoopbackServer server(LoopbackServer::Always({"", Reply::Action::Hang}));
    PointAt(server);
    EXPECT_THROW(function.version(), eOlvestraSOAP::Error);
    EXPECT_EQ(eOlvestraSOAP::LastFailure()->category, FailureCategory::Timeout);
    // A negative or NaN limit is refused, while zeros are accepted. The zeros also take back the
    // 0.3 second limit, which could otherwise end the hanging call of the next block as a Timeout
    // before it is cancelled.
    EXPECT_EQ(eolv_SetTimeLimits(-1, 0, 0), EOLV_E_INVALIDARG);
    EXPECT_EQ(eolv_SetTimeLimits(0, 0, std::nan("")), EOLV_E_INVALIDARG);
    EXPECT_EQ(eolv_SetTimeLimits(0, 0, 0), EOLV_S_OK);
  }
  {
    LoopbackServer server(LoopbackServer::Always({"", Reply::Action::Hang}));
    PointAt(server);
    // Returning a value other than 0 cancels the call. The handler belongs to the library and not
    // to one Function, so it is removed again right after the call.
    eolv_SetProgressHandler([](const EOLV_PROGRESS*, void*) -> int32_t { return 1; }, nullptr);
    EXPECT_THROW(function.version(), eOlvestraSOAP::Error);
    eolv_SetProgressHandler(nullptr, nullptr);
    EXPECT_EQ(eOlvestraSOAP::LastFailure()->category, FailureCategory::Cancelled);
  }
}

TEST_F(FailureCategoryTest, UntrustedCertificateIsTls) {
  TestCertificate certificate;
  TestCertificate other;  // a bundle that does not hold the server's certificate
  // The reply is a sound one: if the certificate were accepted, version would succeed and the
  // expected exception would be missing.
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "v")), certificate);
  SetCaBundle(other.CertFile().string());
  PointAt(server);
  eOlvestraSOAP::Function function;
  EXPECT_THROW(function.version(), eOlvestraSOAP::Error);
  EXPECT_EQ(eOlvestraSOAP::LastFailure()->category, FailureCategory::Tls);
}

// login reports success after its message, as before, and keeps why it failed.
TEST_F(FailureCategoryTest, FailedLoginKeepsItsCause) {
  const std::uint16_t port = ClosedPort();
  SetEndpointAddress("http://127.0.0.1:" + std::to_string(port) + "/EOlvestra");
  MessageCapture messages;
  eOlvestraSOAP::Function function;
  // The failed login returns an empty string instead of throwing, so LastFailure is the only way
  // to learn the reason.
  EXPECT_EQ(function.login("ana", "secret"), "");
  // Compares the whole list, so a second message would fail the test as well as a different text.
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Servis is not available!"});
  auto detail = eOlvestraSOAP::LastFailure();
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->category, FailureCategory::Connect);
  EXPECT_EQ(detail->cause,
            "Failed to connect to 127.0.0.1 port " + std::to_string(port) + ": Connection refused");

  // The second failure must replace the first: the category goes from Connect to SoapFault, and
  // the fault string becomes the cause.
  LoopbackServer server(LoopbackServer::Always(Fault("SOAP-ENV:Client", "Wrong password")));
  PointAt(server);
  EXPECT_EQ(function.login("ana", "secret"), "");
  detail = eOlvestraSOAP::LastFailure();
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->category, FailureCategory::SoapFault);
  EXPECT_EQ(detail->faultCode, "SOAP-ENV:Client");
  EXPECT_EQ(detail->cause, "Wrong password");
}

TEST(FailureCategoryNames, EveryCategoryHasAName) {
  EXPECT_STREQ(eolv_FailureCategoryName(EOLV_FAILURE_CONNECT), "connect");
  EXPECT_STREQ(eolv_FailureCategoryName(EOLV_FAILURE_OTHER), "other");
  EXPECT_STREQ(eolv_FailureCategoryName(EOLV_FAILURE_UNKNOWN_HOST), "unknown-host");
  // The value after EOLV_FAILURE_UNKNOWN_HOST must have no name, so a category added behind it
  // needs this line changed too.
  EXPECT_EQ(eolv_FailureCategoryName(EOLV_FAILURE_UNKNOWN_HOST + 1), nullptr);
  EXPECT_EQ(eolv_FailureCategoryName(-1), nullptr);
}

TEST(VersionInfo, NamesTheLibrariesInUse) {
  const EOLV_VERSION_INFO* info = eolv_GetVersionInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->version, settings::kVersion);
  // Each text must be present and not empty; the null check comes first because std::string can't
  // be built from a null pointer.
  for (const char* text :
       {info->sourceRevision, info->curlVersion, info->tlsVersion, info->libxml2Version,
        info->libzipVersion, info->productionHost, info->testHost, info->serviceNamespace}) {
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 0u);
  }
  EXPECT_STRNE(info->libxml2Version, "unknown");
  // A dotted form such as 2.9 is expected, not a bare packed number.
  EXPECT_EQ(std::string(info->libxml2Version).find('.') != std::string::npos, true);
}

}  // namespace
}  // namespace eolvestra::test
