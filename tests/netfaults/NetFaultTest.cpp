// Faults of the network and of the server: each call fails with its error kind and text,
// and the next call works.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

#include "common/Failure.h"
#include "common/TempDir.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "netfaults/Certificates.h"
#include "platform/base/Errors.h"
#include "platform/soap/SoapErrors.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

// The tail of transport errors in these tests, which call version. Errors for an HTTP status have
// another form and don't end with it.
const std::string kSuffix = " - SOAPAction:version";

// The TLS server writes with plain write(2): a client that hangs up on a refused
// certificate must not end the whole test program with SIGPIPE.
const bool kSigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Adds to the service fixture a check that a fault leaves nothing behind that spoils the next
// call.
class NetFault : public ServiceStateTest {
 protected:
  // The next call, to a sound server, works whatever the previous one met.
  void ExpectNextCallWorks() {
    // This server ends with the method, and the endpoint still points at it afterwards. A test
    // that goes on calling must point at a server of its own first.
    LoopbackServer good(LoopbackServer::Always(ReturnReply("version", "v")));
    PointAt(good);
    EXPECT_EQ(SOAPVersion(), u"v");
  }
};

TEST_F(NetFault, ConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/EOlvestra";
  SetEndpointAddress(url);
  // FailureOf runs the call and gives back the kind and text of its failure, so both can be
  // compared without a try block in each test.
  Failure o = FailureOf([] { SOAPVersion(); });
  EXPECT_EQ(o.kind, "ESOAPHTTPException");
  EXPECT_TRUE(o.text.ends_with(" - URL:" + url + kSuffix)) << o.text;
  // The text is already known to end with the URL and action, so being longer than that tail means
  // a reason stands in front of it.
  EXPECT_GT(o.text.size(), (" - URL:" + url + kSuffix).size()) << "no reason given";
  ExpectNextCallWorks();
}

TEST_F(NetFault, ServerThatNeverAnswersHitsTheStallLimit) {
  // One second without progress is the limit under test; the bound of 20 seconds below leaves room
  // for a slow machine.
  SetStallTimeout(1);
  LoopbackServer server(LoopbackServer::Always({"", Reply::Action::Hang}));
  PointAt(server);
  auto start = std::chrono::steady_clock::now();
  Failure o = FailureOf([] { SOAPVersion(); });
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(o.kind, "ESOAPHTTPException");
  EXPECT_TRUE(o.text.ends_with(" - URL:" + server.Url("/EOlvestra") + kSuffix)) << o.text;
  // Stopped by the limit, not by a default minutes long.
  EXPECT_LT(took, std::chrono::seconds(20));
  ExpectNextCallWorks();
}

// One bad answer and the failure it must lead to.
struct ReplyCase {
  const char* name;
  // A function and not a ready reply, because the redirect row needs the address of the second
  // server, which is known only once that server runs.
  std::function<Reply(const LoopbackServer& other)> reply;
  std::string kind;
  // The expected message, given the URL called; empty: only the kind is checked.
  std::function<std::string(const std::string& url)> message;
};

// Keeps the first `keep` octets and leaves the headers as they were written for the whole reply.
// Asking for more than there is gives the whole text.
std::string Cut(const Reply& reply, std::size_t keep) {
  return reply.octets.substr(0, keep);
}

TEST_F(NetFault, BadAnswersFailWithTheirKindAndText) {
  // The value is 5000 octets long so that a cut 2000 octets before the end falls inside it, well
  // past the headers and before the closing tags.
  const std::string envelope =
      SoapEnvelope("<ns:versionResponse xmlns:ns=\"urn:x\"><ns:versionReturn>" +
                   std::string(5000, 'v') + "</ns:versionReturn></ns:versionResponse>");
  const Reply full = SoapReply(envelope);
  // Gives only the tail of the message. The loop recognises it by its start, " - URL:", and then
  // compares the end of the text instead of all of it.
  const auto transport = [](const std::string& url) { return " - URL:" + url + kSuffix; };
  const std::vector<ReplyCase> cases = {
      {"stops in the middle of the body",
       [&](const LoopbackServer&) {
         return Reply{Cut(full, full.octets.size() - 2000), Reply::Action::AnswerAndClose};
       },
       "ESOAPHTTPException", transport},
      {"stops inside the headers",
       [&](const LoopbackServer&) {
         // The status line "HTTP/1.1 200 OK" with its line end takes 17 octets, so a cut after 30
         // stops among the headers, before the body.
         return Reply{Cut(full, 30), Reply::Action::AnswerAndClose};
       },
       "ESOAPHTTPException", transport},
      {"closes without a word",
       [](const LoopbackServer&) {
         return Reply{"", Reply::Action::Close};
       },
       "ESOAPHTTPException", transport},
      {"302 redirect is not followed",
       [](const LoopbackServer& other) {
         // The target would answer "redirected" quite happily. The call must fail with the 302
         // itself, and the target must see no request.
         return HttpReply(302, "Found", "text/xml", "",
                          "Location: " + other.Url("/EOlvestra") + "\r\n");
       },
       "ESOAPHTTPException", [](const std::string& url) { return "Found (302) - '" + url + "'"; }},
      {"404", [](const LoopbackServer&) { return HttpReply(404, "Not Found", "text/xml", ""); },
       "ESOAPHTTPException",
       [](const std::string& url) { return "Not Found (404) - '" + url + "'"; }},
      {"very long header",
       [&](const LoopbackServer&) {
         // One header line with 1,048,576 octets of padding. Status, type and envelope are all
         // sound, so only the header can make this call fail.
         return HttpReply(200, "OK", "text/xml", envelope,
                          "X-Padding: " + std::string(1 << 20, 'h') + "\r\n");
       },
       "ESOAPHTTPException", transport},
      {"answer that is not XML",
       [](const LoopbackServer&) {
         return HttpReply(200, "OK", "text/xml", "Service temporarily unavailable");
       },
       "EDOMParseError", nullptr},
      {"XML that is not an envelope",
       [](const LoopbackServer&) { return HttpReply(200, "OK", "text/xml", "<html/>"); },
       "ESOAPDomConvertError",
       [](const std::string&) {
         // Names are written as namespace, colon, local name. The root <html/> has no namespace,
         // which leaves ":html" after the comma.
         return "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
                ":html found";
       }},
      {"plain text",
       [](const LoopbackServer&) { return HttpReply(200, "OK", "text/plain", "busy"); },
       "ESOAPHTTPException",
       [](const std::string&) {
         return "Received content of invalid Content-Type setting: text/plain - SOAP expects "
                "\"text/xml\"";
       }},
      {"HTML page",
       [](const LoopbackServer&) {
         // Both the status and the content type are wrong here; the status wins, so the text
         // speaks of the 502 and not of text/html.
         return HttpReply(502, "Bad Gateway", "text/html", "<html>gateway</html>");
       },
       "ESOAPHTTPException",
       [](const std::string& url) { return "Bad Gateway (502) - '" + url + "'"; }},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer other(LoopbackServer::Always(ReturnReply("version", "redirected")));
    SetStallTimeout(5);
    const Reply reply = c.reply(other);
    // The first request gets the bad answer, later ones a sound one. A silent retry would
    // therefore receive "again" and hide the failure. `reply` is captured by reference and is
    // declared before the server, so it outlives it.
    LoopbackServer server([&reply](const std::string&, std::size_t index) {
      return index == 0 ? reply : ReturnReply("version", "again");
    });
    PointAt(server);
    const std::string url = server.Url("/EOlvestra");
    Failure o = FailureOf([] { SOAPVersion(); });
    EXPECT_EQ(o.kind, c.kind) << o.text;
    // A row with nullptr has no expected text, because the wording comes from the XML parser; it
    // only must not be empty.
    if (c.message) {
      const std::string expected = c.message(url);
      if (expected.starts_with(" - URL:")) {
        EXPECT_TRUE(o.text.ends_with(expected)) << o.text;
        EXPECT_GT(o.text.size(), expected.size()) << "no reason given";
      } else {
        EXPECT_EQ(o.text, expected);
      }
    } else {
      EXPECT_FALSE(o.text.empty());
    }
    EXPECT_TRUE(other.Requests().empty()) << "a redirect was followed";
    // The same client, the same server: the next call works.
    EXPECT_EQ(SOAPVersion(), u"again");
  }
}

// The times are seconds relative to now, negative for the past, as RewriteCertificate takes them.
struct TlsCase {
  const char* name;
  std::string altNames;
  long notBefore;
  long notAfter;
};

TEST_F(NetFault, UntrustworthyCertificatesAreRefused) {
  // Each row breaks one thing only. The first was valid from two hours ago until one hour ago, the
  // second becomes valid in an hour, and the third is valid now but names another host.
  const TlsCase cases[] = {
      {"expired", "IP:127.0.0.1,DNS:localhost", -7200, -3600},
      {"not yet valid", "IP:127.0.0.1,DNS:localhost", 3600, 7200},
      {"for another host", "DNS:other.invalid", -3600, 3600},
  };
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestCertificate certificate;
    // Must come before the server is made, because a server presents the files as they are when it
    // starts.
    RewriteCertificate(certificate, c.altNames, c.notBefore, c.notAfter);
    LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "v")), certificate);
    // The bundle holds the very certificate the server presents, so the refusal can't come from an
    // unknown issuer, only from the dates or the name.
    SetCaBundle(certificate.CertFile().string());
    PointAt(server);
    Failure o = FailureOf([] { SOAPVersion(); });
    EXPECT_EQ(o.kind, "ESOAPHTTPException");
    EXPECT_TRUE(o.text.ends_with(" - URL:" + server.Url("/EOlvestra") + kSuffix)) << o.text;
    // The refusal has to happen in the handshake, before any request with its contents leaves the
    // client.
    EXPECT_TRUE(server.Requests().empty()) << "the request went out";
  }
  // A sound certificate from the same CA bundle setting works next.
  TestCertificate sound;
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "tls")), sound);
  // The bundle still names the last refused certificate and has to be changed, or the sound server
  // would be refused as well.
  SetCaBundle(sound.CertFile().string());
  PointAt(server);
  EXPECT_EQ(SOAPVersion(), u"tls");
  ExpectNextCallWorks();
}

// A receive that fails leaves the file it was to write exactly as it was.
TEST_F(NetFault, FailedReceiveLeavesTheOutputFileAlone) {
  const std::string kB = "----=_Part_3_1.1";
  const std::string d = "--" + kB;
  const std::string envelope = SoapEnvelope(
      "<ns:receiveDocumentResponse xmlns:ns=\"urn:x\"><ns:receiveDocumentReturn>ok"
      "</ns:receiveDocumentReturn></ns:receiveDocumentResponse>");
  const Reply whole = HttpReply(200, "OK", "multipart/related; boundary=\"" + kB + "\"",
                                d + "\r\nContent-Type: text/xml\r\n\r\n" + envelope + "\r\n" + d +
                                    "\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                    std::string(4000, 'n') + "\r\n" + d + "--");
  // The cut row loses 1000 octets: the 22 of the closing delimiter with its line break and 978 of
  // the document. So 3022 octets do arrive before the failure, and none of them may reach the
  // output file.
  const std::vector<std::pair<const char*, Reply>> cases = {
      {"fault", HttpReply(500, "Internal Server Error", "text/xml",
                          SoapEnvelope("<soapenv:Fault><faultstring>No such document"
                                       "</faultstring></soapenv:Fault>"))},
      {"cut in the attachment",
       {whole.octets.substr(0, whole.octets.size() - 1000), Reply::Action::AnswerAndClose}},
      {"not found", HttpReply(404, "Not Found", "text/xml", "")},
      {"not XML", HttpReply(200, "OK", "text/xml", "garbage")},
  };
  TempDir dir;
  const std::string file = (dir / "kept.bin").string();
  const std::u16string fileName(file.begin(), file.end());
  eOlvestraFunc* func = nullptr;
  GetOlvestraFunc(&func);
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    // Written anew for each row, since the successful receive at the end of the row before has
    // replaced the contents.
    WriteFile(file, "EARLIER DOCUMENT");
    // The same server then sends the whole document, which shows that the file is replaced once a
    // receive succeeds.
    LoopbackServer server(LoopbackServer::InTurn({reply, whole}));
    PointAt(server);
    EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func, 9, fileName.c_str()), EOLV_E_UNEXPECTED);
    eolv_GetErrorInfo(nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadFile(file), "EARLIER DOCUMENT");
    EXPECT_EQ(eOlvestraFunc_receiveDocumentFN(func, 9, fileName.c_str()), EOLV_S_OK);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 4000 octets.
    EXPECT_TRUE(ReadFile(file) == std::string(4000, 'n'));
  }
  eolv_Release(func);
}

// A document whose sending failed on the way must not ride along with the next call.
TEST_F(NetFault, FailedSendLeavesNoDocumentForTheNextCall) {
  const std::string document = "UNSENT DOCUMENT 5150";
  const std::vector<std::pair<const char*, Reply>> failures = {
      {"closed", {"", Reply::Action::Close}},
      {"404", HttpReply(404, "Not Found", "text/xml", "")},
      {"fault", HttpReply(500, "Internal Server Error", "text/xml",
                          SoapEnvelope("<soapenv:Fault><faultstring>no</faultstring>"
                                       "</soapenv:Fault>"))},
  };
  for (const auto& [name, failure] : failures) {
    SCOPED_TRACE(name);
    LoopbackServer server(LoopbackServer::InTurn({failure, ReturnReply("version", "v")}));
    PointAt(server);
    EXPECT_THROW(SOAPSendDocument(document, false), Error);
    EXPECT_EQ(SOAPVersion(), u"v");
    // Exactly two requests: a failed send is not repeated, and the indexes below are in range.
    ASSERT_EQ(server.Requests().size(), 2u);
    // Shows that the document did go out the first time; without this its absence from the second
    // request would prove nothing.
    EXPECT_NE(server.Requests()[0].find(document), std::string::npos);
    EXPECT_EQ(server.Requests()[1].find(document), std::string::npos) << server.Requests()[1];
  }
}

}  // namespace
}  // namespace eolvestra::test
