#include <gtest/gtest.h>

#include <thread>

#include "common/MessageCapture.h"
#include "platform/soap/SoapErrors.h"
#include "service/EOlvestra.h"
#include "service/ServiceFixture.h"
#include "service/USOAPSendReceive.h"

namespace eolvestra::test {
namespace {

class OperationsTest : public ServiceStateTest {};

// Matches the whole element, so an identifier that merely starts with the expected text does not
// count.
bool SendsGuid(const std::string& request, const std::string& guid) {
  return request.find("<guid>" + guid + "</guid>") != std::string::npos;
}

// The fault arrives with status 500, yet callers expect the faultstring and not the HTTP status as
// the message.
Reply LoginFault(const std::string& text) {
  return HttpReply(500, "Internal Server Error", "text/xml",
                   SoapEnvelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode>"
                                "<faultstring>" +
                                text + "</faultstring></soapenv:Fault>"));
}

TEST_F(OperationsTest, LoginKeepsTheIdentifierForEveryLaterCall) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("login", "G-42"), ReturnReply("getMyRoles", "r")}));
  PointAt(server);
  MessageCapture messages;
  EXPECT_EQ(SOAPLogin("ana", "pw"), u"G-42");
  EXPECT_EQ(SessionGuid(), "G-42");
  SOAPGetMyRoles();
  // Request 0 is the login itself; request 1 is the first that can carry the new identifier.
  EXPECT_TRUE(SendsGuid(server.Requests().at(1), "G-42"));
  EXPECT_TRUE(messages.messages.empty());
}

// SOAPLogin lets no exception out: it returns an empty string, shows one message and leaves the
// stored identifier alone.
TEST_F(OperationsTest, FailedLoginShowsItsMessageAndKeepsThePreviousIdentifier) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // The first three replies bring no SOAP, so they share one fixed text; the last two are read as
  // SOAP and show their own. The root of <x/> has no namespace, hence nothing stands before the
  // colon in ":x found".
  const std::vector<Case> cases = {
      {"server unreachable", Reply{"", Reply::Action::Close}, "Servis is not available!"},
      {"error status", HttpReply(503, "Service Unavailable", "text/xml", ""),
       "Servis is not available!"},
      {"HTML answer", HttpReply(200, "OK", "text/html", "<html/>"), "Servis is not available!"},
      {"SOAP fault", LoginFault("Wrong password"), "Wrong password"},
      {"malformed answer", SoapReply("<x/>"),
       "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :x found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second reply is for the getMyRoles call below, which shows the identifier that is still
    // in use.
    LoopbackServer server(LoopbackServer::InTurn({c.reply, ReturnReply("getMyRoles", "r")}));
    PointAt(server);
    SetSessionGuid("OLD");
    MessageCapture messages;
    std::u16string result;
    EXPECT_NO_THROW(result = SOAPLogin("ana", "bad"));
    EXPECT_EQ(result, u"");
    EXPECT_EQ(messages.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(SessionGuid(), "OLD");
    SOAPGetMyRoles();
    EXPECT_TRUE(SendsGuid(server.Requests().back(), "OLD"));
  }
}

// Unlike SOAPLogin, these wrappers throw the fault to the caller and show no message.
TEST_F(OperationsTest, OtherWrappersPassFailuresOn) {
  LoopbackServer server(LoopbackServer::Always(LoginFault("Not logged in")));
  PointAt(server);
  MessageCapture messages;
  EXPECT_THROW(SOAPGetMyRoles(), ERemotableException);
  EXPECT_THROW(SOAPSendDocument("d", true), ERemotableException);
  EXPECT_TRUE(messages.messages.empty());
}

// The text stored is the one passed in, not the echo. G-1 comes back as G-1, so KEPT stays; G-2
// comes back as "other", so G-2 becomes the identifier.
TEST_F(OperationsTest, CheckGuidTakesTheTextOnlyWhenTheEchoDiffers) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("echo", "G-1"), ReturnReply("echo", "other")}));
  PointAt(server);
  SetSessionGuid("KEPT");
  EXPECT_EQ(SOAPCheckGuid(u"G-1"), u"G-1");
  EXPECT_EQ(SessionGuid(), "KEPT");
  EXPECT_EQ(SOAPCheckGuid(u"G-2"), u"other");
  EXPECT_EQ(SessionGuid(), "G-2");
}

TEST_F(OperationsTest, EndpointFollowsTheSwitchesAndHosts) {
  SetServiceHosts("prod.example.invalid", "test.example.invalid:8443");
  // The first argument picks http or https, the second the test host; the path goes with the host,
  // so the test host has a longer one.
  EXPECT_EQ(ServiceEndpointUrl(false, false), "http://prod.example.invalid/EOlvestra");
  EXPECT_EQ(ServiceEndpointUrl(true, false), "https://prod.example.invalid/EOlvestra");
  EXPECT_EQ(ServiceEndpointUrl(false, true),
            "http://test.example.invalid:8443/quveolvestra/services/EOlvestra");
  EXPECT_EQ(ServiceEndpointUrl(true, true),
            "https://test.example.invalid:8443/quveolvestra/services/EOlvestra");
  EXPECT_EQ(DefaultServiceUrl(),
            "http://test.example.invalid:8443/quveolvestra/services/EOlvestra");
  EXPECT_EQ(DefaultWsdlUrl(),
            "http://test.example.invalid:8443/quveolvestra/services/EOlvestra/wsdl/EOlvestra.wsdl");
}

// A value is a host name, an IPv4 address or a bracketed IPv6 address, with an optional port from
// 1 to 65535. Scheme, path, user, query and fragment are refused.
TEST_F(OperationsTest, HostOverridesAcceptOnlyHosts) {
  for (const char* good : {"host", "a.b-c_d.example", "host:1", "host:65535", "[::1]", "[::1]:8080",
                           "127.0.0.1:18089"}) {
    SCOPED_TRACE(good);
    EXPECT_NO_THROW(SetServiceHosts(good, good));
    EXPECT_EQ(TestHost(), good);
  }
  SetServiceHosts("p.invalid", "t.invalid");
  for (const char* bad : {"http://x", "x/y", "x:0", "x:65536", "x:", ":80", "u@x", "x y", "x?q",
                          "x#f", "[::1", "[zz]", "x:8a"}) {
    SCOPED_TRACE(bad);
    // The bad value is tried in each position beside a good one. Both hosts must keep the earlier
    // pair, so nothing may be stored before both values have passed.
    EXPECT_THROW(SetServiceHosts(bad, "ok"), EConvertError);
    EXPECT_THROW(SetServiceHosts("ok", bad), EConvertError);
    EXPECT_EQ(ProductionHost(), "p.invalid");
    EXPECT_EQ(TestHost(), "t.invalid");
  }
}

TEST_F(OperationsTest, SettingsRefuseBadValues) {
  EXPECT_THROW(SetStallTimeout(-1), EConvertError);
  EXPECT_THROW(SetConnectTimeout(-5), EConvertError);
  SetStallTimeout(7);
  EXPECT_EQ(StallTimeout(), 7);
  // Zero does not mean a limit of no seconds; it brings the default back.
  SetStallTimeout(0);
  EXPECT_EQ(StallTimeout(), kDefaultStallTimeoutSeconds);
  EXPECT_THROW(SetCaBundle("/nonexistent/ca.pem"), EFileError);
  EXPECT_THROW(SetCaBundle("/"), EFileError);
  EXPECT_EQ(CaBundle(), "");
}

TEST_F(OperationsTest, ConcurrentCallsKeepTheirOwnAttachments) {
  LoopbackServer server([](const std::string& request, std::size_t) {
    // The two threads arrive in no fixed order, so the reply is chosen from the request itself and
    // not by turn.
    bool send = request.find("SOAPAction: \"sendDocument\"") != std::string::npos;
    return ReturnReply(send ? "sendDocument" : "version", "ok");
  });
  PointAt(server);
  constexpr int kRounds = 25;
  std::thread sender([] {
    for (int i = 0; i < kRounds; ++i) SOAPSendDocument("DOC-" + std::to_string(i), false);
  });
  std::thread asker([] {
    for (int i = 0; i < kRounds; ++i) SOAPVersion();
  });
  sender.join();
  asker.join();
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u * kRounds);
  int documents = 0;
  for (const std::string& request : requests) {
    bool send = request.find("SOAPAction: \"sendDocument\"") != std::string::npos;
    bool carries = request.find("DOC-") != std::string::npos;
    // An attachment that slipped into the other thread's call would show as a version request with
    // "DOC-" or a sendDocument without it.
    EXPECT_EQ(send, carries) << request;
    documents += carries;
  }
  // The check in the loop would also hold if no document had been sent at all, so the count must
  // come to 25.
  EXPECT_EQ(documents, kRounds);
}

TEST(TSOAPSendReceive, ResetCancelAndClose) {
  TSOAPSendReceive form;
  EXPECT_EQ(form.Caption(), "Prenos");
  form.Update(100, 50);
  // Update's two numbers are added: 100 + 50 = 150.
  EXPECT_EQ(form.Transferred, 150);
  form.Button1Click();
  EXPECT_TRUE(form.Cancelled);
  EXPECT_TRUE(form.FormCloseQuery());
  std::uint32_t before = TSOAPSendReceive::TickCount();
  form.Reset();
  EXPECT_FALSE(form.Cancelled);
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(form.Transferred, 0);
  // The tick was read before Reset, so it bounds the new StartTick from below; 1000 ticks leave
  // room for a slow machine.
  EXPECT_LT(form.StartTick - before, 1000u);
  EXPECT_FALSE(form.StatusShown());
  form.SetStatus("Odpiranje dokumenta");
  EXPECT_TRUE(form.StatusShown());
  EXPECT_EQ(form.Status(), "Odpiranje dokumenta");
}

TEST(BindService, NullClientGetsItsOwnAndEmptyAddressTheDefault) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "own")));
  SetServiceHosts({}, server.HostPort());
  // The empty address falls back to the default URL, which uses the test host; that is why the
  // server was set as the second host.
  EOlvestra_SEI service = BindService(false, "", nullptr);
  EXPECT_EQ(service.version(), u"own");
  EXPECT_EQ(server.Requests().at(0).rfind("POST /quveolvestra/services/EOlvestra ", 0), 0u);
  EXPECT_THROW(BindService(true, "", nullptr), ESOAPHTTPException);
  // No fixture resets the hosts here, so the override naming this server has to be taken out by
  // hand.
  SetServiceHosts({}, {});
}

}  // namespace
}  // namespace eolvestra::test
