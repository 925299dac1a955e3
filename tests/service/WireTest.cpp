#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "BuildSettings.h"
#include "platform/soap/SoapErrors.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

const std::string kNs = settings::kServiceNamespace;

// The time stamp a request's Content-Type names; checks its shape on the way.
std::string StampOf(const std::string& request) {
  std::smatch m;
  // The stamp is eight digits, a dot and nine digits. The second group is looser, but it must
  // equal the first, so the boundary has to have the same shape. The space and tab before boundary
  // are part of the expected octets.
  std::regex re("start=\"<([0-9]{8}\\.[0-9]{9})>\"; \tboundary=\"----=_Part_([0-9.]+)\"\r\n");
  // An empty result stands for a missing header, a wrong shape or two differing stamps.
  if (!std::regex_search(request, m, re) || m[1] != m[2]) return {};
  return m[1];
}

// The envelope ends with a line break of its own, which is why MultipartBody puts none between it
// and the next boundary.
std::string Envelope(const std::string& operationXml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>" +
         operationXml + "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
}

// The boundary text itself starts with four hyphens and a delimiter line adds two, so six appear
// in the body; the closing one has two more at its end. Both parts carry the same Content-Id.
std::string MultipartBody(const std::string& stamp, const std::string& envelope,
                          const std::string& attachment) {
  std::string b = "----=_Part_" + stamp;
  std::string id = "<" + stamp + ">";
  return "--" + b + "\r\nContent-Type: text/xml; charset=UTF-8\r\n" +
         "Content-Transfer-Encoding: binary\r\nContent-Id: " + id + "\r\n\r\n" + envelope + "--" +
         b + "\r\nContent-Type: application/octet-stream\r\n" +
         "Content-Transfer-Encoding: binary\r\nContent-Id: " + id + "\r\n\r\n" + attachment +
         "\r\n--" + b + "--";
}

// What goes between <SOAP-ENV:Body> and </SOAP-ENV:Body>.
std::string BodyElement(const std::string& request) {
  std::size_t begin = request.find("<SOAP-ENV:Body>");
  std::size_t end = request.find("</SOAP-ENV:Body>");
  if (begin == std::string::npos || end == std::string::npos) return {};
  // "<SOAP-ENV:Body>" is 15 characters long.
  begin += 15;
  return request.substr(begin, end - begin);
}

// The octets of the request's second part.
std::string SecondPart(const std::string& request) {
  std::string stamp = StampOf(request);
  std::string body = RequestBody(request);
  std::string head =
      "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
      "binary\r\nContent-Id: <" +
      stamp + ">\r\n\r\n";
  std::string tail = "\r\n------=_Part_" + stamp + "--";
  // The first match is the part's own header even if the document contains the same text, since
  // the document comes after it.
  std::size_t at = body.find(head);
  // The size is checked before the end is compared, so that header and closing boundary cannot
  // overlap and the unsigned subtraction below cannot wrap.
  if (stamp.empty() || at == std::string::npos || body.size() < at + head.size() + tail.size() ||
      body.compare(body.size() - tail.size(), tail.size(), tail) != 0) {
    // A text of its own, because an empty string is a valid second part.
    return "<malformed>";
  }
  // What lies between header and closing boundary: with a body of 1000 octets, a header of 110
  // found at 500 and a tail of 34, the part is 1000 - 34 - 500 - 110 = 356 octets long.
  return body.substr(at + head.size(), body.size() - tail.size() - at - head.size());
}

class WireTest : public ServiceStateTest {};

TEST_F(WireTest, LoginRequestIsExactOctets) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("login", "G-1")));
  PointAt(server);
  EXPECT_EQ(SOAPLogin("ana", ""), u"G-1");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  const std::string stamp = StampOf(request);
  // Without a stamp the expected text below could not be built, so the test stops here and prints
  // the request.
  ASSERT_FALSE(stamp.empty()) << request;

  // The empty password is written as a closed element, and the second part of a login holds a
  // single hyphen.
  std::string body = MultipartBody(
      stamp, Envelope("<login xmlns=\"" + kNs + "\"><userName>ana</userName><password/></login>"),
      "-");
  // The whole request is compared as one string, so the order, spelling and spacing of the headers
  // count too. Content-Length covers the body alone.
  std::string expected =
      "POST /EOlvestra HTTP/1.1\r\n"
      "Host: " +
      server.HostPort() +
      "\r\n"
      "User-Agent: eOlvestraSOAP/1.0\r\n"
      "SOAPAction: \"login\"\r\n"
      "Cache-Control: no-cache\r\n"
      "Pragma: no-cache\r\n"
      "Connection: Keep-Alive\r\n"
      "Content-Type: multipart/related; type=\"text/xml\"; start=\"<" +
      stamp +
      ">\"; \t"
      "boundary=\"----=_Part_" +
      stamp +
      "\"\r\n"
      "Content-Length: " +
      std::to_string(body.size()) +
      "\r\n"
      "\r\n" +
      body;
  EXPECT_EQ(request, expected);
}

TEST_F(WireTest, VersionAfterLoginSendsAnEmptySecondPart) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("login", "G-1"), ReturnReply("version", "1.2")}));
  PointAt(server);
  SOAPLogin("ana", "pw");
  EXPECT_EQ(SOAPVersion(), u"1.2");
  ASSERT_EQ(server.Requests().size(), 2u);
  const std::string request = server.Requests()[1];
  const std::string stamp = StampOf(request);
  // The hyphen sent with the login must not turn up again, and version carries no guid even after
  // a login.
  EXPECT_EQ(RequestBody(request),
            MultipartBody(stamp, Envelope("<version xmlns=\"" + kNs + "\"/>"), ""));
  EXPECT_NE(request.find("SOAPAction: \"version\"\r\n"), std::string::npos);
}

TEST_F(WireTest, SendDocumentCarriesEveryOctetUnchanged) {
  std::string document;
  // Three rounds of all 256 octet values give 768 octets, among them NUL, CR and LF, which text
  // handling would cut short or alter.
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) document += static_cast<char>(c);
  }
  // Looks like the start of a boundary, so code that searched for the boundary without its stamp
  // would end the document too early.
  document += "\r\n------=_Part_ inside the document\r\n";
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "OK 7")));
  PointAt(server);
  SetSessionGuid("G-9");
  EXPECT_EQ(SOAPSendDocument(document, true), u"OK 7");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  EXPECT_EQ(SecondPart(request), document);
  EXPECT_EQ(BodyElement(request), "<sendDocument xmlns=\"" + kNs +
                                      "\"><guid>G-9</guid><isArchived>true</isArchived>"
                                      "</sendDocument>");
}

TEST_F(WireTest, LargeDocumentsAreNeverChunkedNorExpectContinue) {
  // Large enough that curl would otherwise ask for 100-continue, and sent in pieces.
  std::string document(3 << 20, '\0');
  // The second term shifts the pattern by one every 251 octets. With i * 7 alone it would repeat
  // every 256 octets, and a lost or swapped block could go unnoticed.
  for (std::size_t i = 0; i < document.size(); ++i)
    document[i] = static_cast<char>(i * 7 + i / 251);
  LoopbackServer server(LoopbackServer::Always(ReturnReply("sendDocument", "OK")));
  PointAt(server);
  SOAPSendDocument(document, false);
  ASSERT_EQ(server.Requests().size(), 1u);
  // Compared inside EXPECT_TRUE so that a difference does not print two texts of 3 MiB.
  EXPECT_TRUE(SecondPart(server.Requests()[0]) == document);
  // The search is limited to the head, as the document's octets could contain anything.
  std::string head = RequestHead(server.Requests()[0]);
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
  EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
  EXPECT_NE(
      head.find("Content-Length: " + std::to_string(RequestBody(server.Requests()[0]).size())),
      std::string::npos);
  // Exactly one Content-Type may be sent; a default one added by the HTTP library would show up as
  // a second.
  std::size_t first = head.find("Content-Type:");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(head.find("Content-Type:", first + 1), std::string::npos) << head;
}

// Every wrapper names its operation, its parameters and their order exactly.
struct OperationCase {
  const char* operation;
  std::function<void()> call;
  std::string parameters;  // the operation element's content
};

TEST_F(WireTest, EveryWrapperWritesItsOperationElement) {
  // The rows also cover the encoding. Wide text goes out as UTF-8, so U+010D becomes C4 8D; narrow
  // text is converted from the code page first, so E8 ends as the same two octets. Markup
  // characters are escaped, and an empty parameter still gets its element. The operations login,
  // isUserEDIEnabled and echo send no guid, although one is set.
  const std::vector<OperationCase> cases = {
      {"sendDocument", [] { SOAPSendDocument("d", false); },
       "<guid>G</guid><isArchived>false</isArchived>"},
      {"receiveDocument", [] { SOAPReceiveDocument(42); }, "<guid>G</guid><docid>42</docid>"},
      {"receiveDocumentCommit", [] { SOAPReceiveDocumentCommit(-7, true); },
       "<guid>G</guid><docid>-7</docid><isArchived>true</isArchived>"},
      {"getMyRoles", [] { SOAPGetMyRoles(); }, "<guid>G</guid>"},
      {"getMyRolesByApp", [] { SOAPGetMyRolesByApp("app"); },
       "<guid>G</guid><applicationName>app</applicationName>"},
      {"changePassword", [] { SOAPChangePassword("o<&>", "n"); },
       "<guid>G</guid><oldPassword>o&lt;&amp;&gt;</oldPassword><newPassword>n</newPassword>"},
      {"transformDocument", [] { SOAPTransformDocument(u"QUJD\u010D", "pdf"); },
       "<guid>G</guid><docB64Encoded>QUJD\xC4\x8D</docB64Encoded><docFormatOut>pdf</docFormatOut>"},
      {"transformDocumentByType", [] { SOAPTransformDocumentByType(u"QQ==", "t", "i", "o"); },
       "<guid>G</guid><docB64Encoded>QQ==</docB64Encoded><docType>t</docType>"
       "<docFormatIn>i</docFormatIn><docFormatOut>o</docFormatOut>"},
      {"findELocations", [] { SOAPFindELocations("\xE8"); },  // windows-1250 c with caron
       "<guid>G</guid><filter>\xC4\x8D</filter>"},
      {"getELocationByELocationId", [] { SOAPGetELocationByELocationId("C:SI1"); },
       "<guid>G</guid><eLocationId>C:SI1</eLocationId>"},
      {"getDocumentList", [] { SOAPGetDocumentList("SI1", "<f/>"); },
       "<guid>G</guid><taxNumber>SI1</taxNumber><filterXML>&lt;f/&gt;</filterXML>"},
      {"getDocumentTypeAndFormat", [] { SOAPGetDocumentTypeAndFormat(u"QQ=="); },
       "<guid>G</guid><docB64Encoded>QQ==</docB64Encoded>"},
      {"echo", [] { SOAPCheckGuid(u"G"); }, "<s>G</s>"},
      {"isUserEDIEnabled", [] { SOAPIsUserEDIEnabled("u", "p", "SI1"); },
       "<userName>u</userName><password>p</password><TaxId>SI1</TaxId>"},
      {"isCompanyEDIEnabled", [] { SOAPIsCompanyEDIEnabled("SI1"); },
       "<guid>G</guid><taxId>SI1</taxId>"},
      {"getDocumentListUnaccepted", [] { SOAPGetDocumentListUnaccepted("SI1", ""); },
       "<guid>G</guid><taxNumber>SI1</taxNumber><filterXML/>"},
      {"login", [] { SOAPLogin("u", "p"); }, "<userName>u</userName><password>p</password>"},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.operation);
    // The answer "1" can be read as a text and as an integer, so it suits every wrapper in the
    // table.
    LoopbackServer server(LoopbackServer::Always(ReturnReply(c.operation, "1")));
    PointAt(server);
    // Set again for each row, because login stores the "1" it receives as the new identifier; this
    // keeps the rows independent of their order.
    SetSessionGuid("G");
    ASSERT_NO_THROW(c.call());
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(BodyElement(request), "<" + std::string(c.operation) + " xmlns=\"" + kNs + "\">" +
                                        c.parameters + "</" + c.operation + ">");
    EXPECT_NE(request.find("SOAPAction: \"" + std::string(c.operation) + "\"\r\n"),
              std::string::npos);
  }
}

TEST_F(WireTest, DefaultAddressIsTheTestHostOverPlainHttp) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "v")));
  // No endpoint address is set, so the call uses the default URL, and overriding the test host
  // leads it to this server.
  SetServiceHosts({}, server.HostPort());
  EXPECT_EQ(SOAPVersion(), u"v");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("POST /quveolvestra/services/EOlvestra HTTP/1.1\r\n", 0),
            0u);
}

TEST_F(WireTest, OperationsBeforeLoginSendAnEmptyGuid) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("getMyRoles", "r")));
  PointAt(server);
  SOAPGetMyRoles();
  ASSERT_EQ(server.Requests().size(), 1u);
  // The guid element is still written when there is no identifier, so the parameter keeps its
  // place.
  EXPECT_EQ(BodyElement(server.Requests()[0]),
            "<getMyRoles xmlns=\"" + kNs + "\"><guid/></getMyRoles>");
}

}  // namespace
}  // namespace eolvestra::test
