#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/Failure.h"
#include "platform/soap/SoapErrors.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

class TransportTest : public ServiceStateTest {
 protected:
  // The client still works against a sound server after a failure.
  static void ExpectUsable() {
    // This points the library at another server, so a test calls it last or sets its own address
    // again.
    LoopbackServer good(LoopbackServer::Always(ReturnReply("version", "after")));
    PointAt(good);
    EXPECT_EQ(SOAPVersion(), u"after");
  }
};

TEST_F(TransportTest, UnreachablePortFailsClearly) {
  std::string url;
  {
    // The server ends with this block, which leaves a well-formed URL whose port no longer has a
    // listener.
    LoopbackServer gone(LoopbackServer::Always(Reply{}));
    url = gone.Url("/EOlvestra");
  }
  SetEndpointAddress(url);
  const auto [kind, message] = FailureOf([] { SOAPVersion(); });
  EXPECT_EQ(kind, "ESOAPHTTPException");
  EXPECT_TRUE(message.ends_with(" - URL:" + url + " - SOAPAction:version")) << message;
  // The reason in front of the suffix differs between systems, so it only has to be there.
  EXPECT_GT(message.size(), (" - URL:" + url + " - SOAPAction:version").size());
  ExpectUsable();
}

TEST_F(TransportTest, SilentServerFailsAfterTheStallLimit) {
  LoopbackServer silent(LoopbackServer::Always(Reply{"", Reply::Action::Hang}));
  PointAt(silent);
  // The shortest limit in whole seconds keeps the test quick, and the number reappears in the
  // message.
  SetStallTimeout(1);
  auto start = std::chrono::steady_clock::now();
  const auto [kind, message] = FailureOf([] { SOAPGetMyRoles(); });
  EXPECT_EQ(kind, "ESOAPHTTPException");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(message, "No data moved for 1 seconds - URL:" + silent.Url("/EOlvestra") +
                         " - SOAPAction:getMyRoles");
  EXPECT_LT(elapsed, std::chrono::seconds(20)) << message;  // bounded, not a measurement
  ExpectUsable();
}

TEST_F(TransportTest, AnswerCutShortFails) {
  Reply cut = ReturnReply("version", "never complete");
  // Only the end of the answer goes missing. The failure must come from the transport, not from
  // the XML parser meeting a broken envelope.
  cut.octets.resize(cut.octets.size() - 20);
  cut.action = Reply::Action::AnswerAndClose;
  LoopbackServer server(LoopbackServer::Always(cut));
  PointAt(server);
  const auto [kind, message] = FailureOf([] { SOAPVersion(); });
  EXPECT_EQ(kind, "ESOAPHTTPException");
  EXPECT_TRUE(message.ends_with(" - SOAPAction:version")) << message;
  ExpectUsable();
}

TEST_F(TransportTest, ServerClosingWithoutAnswerFails) {
  LoopbackServer server(LoopbackServer::Always(Reply{"", Reply::Action::Close}));
  PointAt(server);
  EXPECT_THROW(SOAPVersion(), ESOAPHTTPException);
  ExpectUsable();
}

TEST_F(TransportTest, OtherSchemesAreRefused) {
  SetEndpointAddress("ftp://127.0.0.1/EOlvestra");
  EXPECT_EQ(FailureOf([] { SOAPVersion(); }),
            (Failure{"ESOAPHTTPException",
                     "Invalid url 'ftp://127.0.0.1/EOlvestra' - only supports 'http' and 'https' "
                     "schemes"}));
}

TEST_F(TransportTest, SameAddressKeepsTheConnectionAChangedOneReconnects) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "v")));
  PointAt(server);
  SOAPVersion();
  SOAPVersion();
  SOAPVersion();
  EXPECT_EQ(server.Connections(), 1u);
  // Host and port stay the same and only the path changes, yet that is enough for a new
  // connection.
  SetEndpointAddress(server.Url("/quveolvestra/services/EOlvestra"));
  SOAPVersion();
  EXPECT_EQ(server.Connections(), 2u);
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(TransportTest, ProgressHandlerSeesTheTransferAndMayCancelIt) {
  const std::string document(1 << 20, 'd');
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "OK")));
  PointAt(server);
  std::optional<TransferProgress> last;
  // Returning true lets the transfer go on. The handler refers to a local variable, so it must not
  // be called after this test; it is replaced below.
  SetProgressHandler([&](const TransferProgress& p) {
    last = p;
    return true;
  });
  EXPECT_EQ(SOAPSendDocument(document, false), u"OK");
  ASSERT_TRUE(last.has_value());
  // The totals count the whole multipart body without the HTTP head, so they are larger than the
  // document's 1048576 octets.
  const std::size_t bodySize = RequestBody(server.Requests().at(0)).size();
  EXPECT_EQ(last->sendTotal, bodySize);
  EXPECT_EQ(last->sent, bodySize);
  EXPECT_GE(last->overallSpeed, 0.0);

  SetProgressHandler([](const TransferProgress&) { return false; });
  const auto [kind, message] = FailureOf([&] { SOAPSendDocument(document, false); });
  EXPECT_EQ(kind, "ESOAPHTTPException");
  EXPECT_TRUE(message.starts_with("Transfer cancelled - URL:")) << message;
  // Left in place, the cancelling handler would also stop the call in ExpectUsable.
  SetProgressHandler({});
  ExpectUsable();
}

#if EOLV_TEST_TLS
TEST_F(TransportTest, HttpsWithATestCertificate) {
  TestCertificate certificate;
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "secure")), certificate);
  PointAt(server);
  // The test certificate comes from a private CA, so the call must fail until its file is set as
  // the bundle.
  const auto [kind, message] = FailureOf([] { SOAPVersion(); });
  EXPECT_EQ(kind, "ESOAPHTTPException");
  EXPECT_NE(message.find("certificate"), std::string::npos) << message;

  // The address stays the same throughout, so each change of the bundle has to take effect by
  // itself. The last call must fail even though the one before it succeeded with the same server.
  SetCaBundle(certificate.CertFile().string());
  EXPECT_EQ(SOAPVersion(), u"secure");

  // Back on the system's store the private CA is no longer trusted.
  SetCaBundle({});
  EXPECT_THROW(SOAPVersion(), ESOAPHTTPException);
}
#endif

}  // namespace
}  // namespace eolvestra::test

namespace eolvestra::test {
namespace {

// Restores a variable of the environment when it goes.
class ScopedEnv {
 public:
  // The old value is copied before Set runs, since the pointer from getenv may not survive a
  // change of the variable.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name, value.c_str());
  }
  // An empty optional means the variable was not set, so it is removed again and not left behind
  // empty.
  ~ScopedEnv() { Set(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // A null value removes the variable.
  static void Set(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");  // an empty value removes it
#else
    value ? setenv(name, value, 1) : unsetenv(name);
#endif
  }

  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(TransportTest, ProxyFromTheEnvironmentIsUsed) {
  LoopbackServer proxy(LoopbackServer::Always(ReturnReply("version", "via proxy")));
  ScopedEnv httpProxy("http_proxy", proxy.Url(""));
  // Emptied so that a setting of the machine cannot exempt the host from the proxy.
  ScopedEnv noProxy("no_proxy", "");
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  SetEndpointAddress("http://service.example.invalid/EOlvestra");
  EXPECT_EQ(SOAPVersion(), u"via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // A client asks a proxy with the full URL in the request line, where a direct request has just
  // the path.
  EXPECT_EQ(
      proxy.Requests()[0].rfind("POST http://service.example.invalid/EOlvestra HTTP/1.1\r\n", 0),
      0u)
      << proxy.Requests()[0];
}

}  // namespace
}  // namespace eolvestra::test
