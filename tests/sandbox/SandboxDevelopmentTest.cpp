// The sandbox as a development service: faults on purpose, the request log, and what
// a WSDL reader or a stray HTTP method gets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "SandboxClient.h"
#include "common/Failure.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox::test {
namespace {

// Runs the service in-process and checks how it behaves as a development server: faults, dropped
// and delayed answers, session expiry, the request log, slow and reused connections, and the WSDL.
// Tests start a Sandbox with the setup they need, log in for a guid where the operation wants one,
// and go on with Call or Get. Where exact octets, headers or methods matter, the request is built
// as text and sent with Raw or over a Connection. The fault tests compare what the client was told
// with what DocumentCount finds stored afterwards.
Params SendParams(const std::string& guid) {
  return {{"guid", guid}, {"isArchived", "false"}};
}

// Takes the number from the count attribute in the getDocumentList result, so it sees what a
// client sees and not what the store holds internally. A result without that attribute, such as a
// fault text, gives -1, so a failed call cannot pass for an empty list of 0 documents.
int DocumentCount(Sandbox& sandbox, const std::string& guid) {
  Reply list =
      sandbox.Call("getDocumentList", {{"guid", guid}, {"taxNumber", ""}, {"filterXML", ""}});
  std::smatch m;
  // The match keeps iterators into the searched string, so the text needs a variable that outlives
  // it.
  std::string text = ResultText(list);
  if (!std::regex_search(text, m, std::regex("count=\"([0-9]+)\""))) return -1;
  return std::stoi(m[1]);
}

TEST(SandboxFaultInjectionTest, CountedFailuresComeFirstAndHaveNoEffect) {
  // The plan holds the delay in milliseconds, the rules for failing calls and the operations whose
  // answer is dropped. Here sendDocument fails twice, and version, having no count, fails without
  // end.
  Sandbox sandbox(SandboxSetup{
      FaultPlan{0, {{"sendDocument", 2, "Service busy, try again"}, {"version", {}, "Down"}}, {}}});
  std::string guid = sandbox.Login();
  for (int i = 0; i < 2; ++i) {
    Reply r = sandbox.Call("sendDocument", SendParams(guid), "<doc/>");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FaultText(r), "Service busy, try again");
    EXPECT_NE(r.body.find("soapenv:Server"), std::string::npos) << r.body;
  }
  // The list still counts 0 after two failed sends, so an injected failure must come before
  // anything is stored.
  EXPECT_EQ(DocumentCount(sandbox, guid), 0);
  // The count of 2 is used up by the loop above, so the same request now goes through and the list
  // grows to 1.
  Reply third = sandbox.Call("sendDocument", SendParams(guid), "<doc/>");
  EXPECT_EQ(third.status, 200) << FaultText(third);
  EXPECT_EQ(DocumentCount(sandbox, guid), 1);

  // Without a count every call fails; other operations are untouched.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FaultText(sandbox.Call("version", {})), "Down");
  EXPECT_EQ(sandbox.Call("echo", {{"s", "x"}}).status, 200);
}

// The opposite of an injected failure: the operation runs and its document is stored, but the
// client gets only part of the answer. A client that simply repeats the call would send the
// document a second time.
TEST(SandboxFaultInjectionTest, DroppedAnswerIsCutOffAfterTheCallTookEffect) {
  Sandbox sandbox(SandboxSetup{FaultPlan{0, {}, {"sendDocument"}}});
  std::string guid = sandbox.Login();
  Body body = LibraryMultipart(RequestEnvelope("sendDocument", SendParams(guid)), "<doc/>");
  // Raw hands back whatever arrived before the connection closed, which lets the test measure a
  // truncated answer.
  std::string answer = sandbox.Raw(
      "POST /EOlvestra HTTP/1.1\r\nHost: x\r\nContent-Type: " + body.contentType +
      "\r\nContent-Length: " + std::to_string(body.octets.size()) + "\r\n\r\n" + body.octets);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(answer, m, std::regex("Content-Length: ([0-9]+)\r\n"))) << answer;
  // Content-Length still announces the whole body although half of it is sent, which is how a
  // client can tell that the answer was cut. The half is rounded down: 401 announced octets would
  // mean 200 received.
  size_t announced = std::stoul(m[1]);
  // The 4 skips the blank line that ends the headers, so that only body octets are counted.
  size_t head = answer.find("\r\n\r\n") + 4;
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200"));
  EXPECT_GT(announced, 0u);
  EXPECT_EQ(answer.size() - head, announced / 2);
  // getDocumentList is not in the list of dropped operations, so its answer arrives whole and can
  // show the stored document.
  EXPECT_EQ(DocumentCount(sandbox, guid), 1);
}

TEST(SandboxFaultInjectionTest, DelayHoldsEveryAnswerBack) {
  Sandbox sandbox(SandboxSetup{FaultPlan{300, {}, {}}});
  // Taken once the sandbox is up, so its start does not count towards the delay. Only a lower
  // bound is checked, which a slow machine cannot break.
  auto start = std::chrono::steady_clock::now();
  Reply r = sandbox.Call("echo", {{"s", "x"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(SandboxFaultInjectionTest, SessionsExpireAfterTheirLifetime) {
  // No faults and a session lifetime of one second. The first getMyRoles has to follow the login
  // within that second, and the sleep of 1100 ms then passes the limit by 100 ms.
  Sandbox sandbox(SandboxSetup{{}, 1});
  std::string guid = sandbox.Login();
  EXPECT_EQ(sandbox.Call("getMyRoles", {{"guid", guid}}).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Reply late = sandbox.Call("getMyRoles", {{"guid", guid}});
  EXPECT_EQ(late.status, 500);
  EXPECT_EQ(FaultText(late), "Session expired");
  // Expiry ends the one session, not the user's access: a new login gives a guid that works at
  // once.
  EXPECT_EQ(sandbox.Call("getMyRoles", {{"guid", sandbox.Login()}}).status, 200);
}

// Feeds ParseFailRule directly, without a server. What follows the operation counts as COUNT only
// when it is a number with another colon after it; otherwise all of it is the fault text, colons
// included. So 'login:Error: 42' has no count, while 'login:2:Code:7' has the count 2 and the text
// 'Code:7'. A number that is 0 or too large is refused and not taken as text.
TEST(SandboxFaultInjectionTest, RulesAreCheckedWhenGiven) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
    std::string operation = {}, fault = {};
    std::optional<int> count = {};
  };
  const Case cases[] = {
      {"login:Try later", "", "login", "Try later", std::nullopt},
      {"login:3:Try later", "", "login", "Try later", 3},
      {"login:Error: 42", "", "login", "Error: 42", std::nullopt},
      {"login:2:Code:7", "", "login", "Code:7", 2},
      {"login", "--fail wants OPERATION[:COUNT]:FAULTTEXT"},
      {"login:", "--fail: the fault text is empty"},
      {"login:2:", "--fail: the fault text is empty"},
      {"login:0:x", "--fail: COUNT must be a number from 1"},
      {"login:99999999999:x", "--fail: COUNT must be a number from 1"},
      {"Login:x",
       "--fail: 'Login' is no operation of the service (names are case-sensitive, e.g. "
       "sendDocument)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new rule for each case, so no field can be left over from the one before. It is filled
    // inside the lambda and compared only when the text was accepted.
    FailRule rule;
    EXPECT_EQ(eolvestra::test::FailureOf([&] { rule = ParseFailRule(c.text); }).text, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(rule.operation, c.operation);
      EXPECT_EQ(rule.text, c.fault);
      EXPECT_EQ(rule.count, c.count);
    }
  }
}

TEST(SandboxLogTest, OneLinePerRequestWithClientDurationAndFault) {
  // Declared before the sandbox because the sink keeps a pointer to it: locals are destroyed in
  // reverse order, so the log outlives the server that writes to it.
  LogLines log;
  Sandbox sandbox(
      SandboxSetup{FaultPlan{0, {{"version", 1, "Try later"}}, {"echo"}}, 0, log.Sink()});
  const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z";
  const std::string client = "127\\.0\\.0\\.1:[0-9]+";
  const std::string path = "/quveolvestra/services/EOlvestra";
  // Pairs a request with a pattern for the rest of its log line. In the patterns the operation
  // follows the path, with 'wsdl' for a WSDL request and '-' where there is none; then come the
  // status, the duration, the fault text in quotes, and a mark when the answer was injected or
  // dropped.
  struct Case {
    std::function<void()> request;
    std::string rest;  // after time and client
  };
  const Case cases[] = {
      {[&] { sandbox.Login("demo", "wrong"); },
       "POST " + path + " login 500 [0-9.]+ ms \"Invalid user name or password\""},
      {[&] { sandbox.Login(); }, "POST " + path + " login 200 [0-9.]+ ms"},
      {[&] { sandbox.Call("version", {}); },
       "POST " + path + " version 500 [0-9.]+ ms \"Try later\" \\(injected\\)"},
      {[&] {
         sandbox.Raw(
             "POST /EOlvestra HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
             "Content-Length: " +
             std::to_string(RequestEnvelope("echo", {}).size()) + "\r\n\r\n" +
             RequestEnvelope("echo", {}));
       },
       "POST /EOlvestra echo 200 [0-9.]+ ms \\(dropped\\)"},
      {[&] { sandbox.Get("/EOlvestra?wsdl"); }, "GET /EOlvestra wsdl 200 [0-9.]+ ms"},
      {[&] { sandbox.Get("/nowhere"); },
       "GET /nowhere - 404 [0-9.]+ ms \"No service at /nowhere\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    try {
      c.request();
    } catch (const std::exception&) {
      // failures are what some cases log
    }
    // regex_match has to cover the whole line, so a mark or a fault text that the case does not
    // expect fails the test too. Last gives the newest line, which is why each request is checked
    // before the next one is sent.
    EXPECT_TRUE(std::regex_match(log.Last(), std::regex(time + " " + client + " " + c.rest)))
        << log.Last();
  }
  for (const std::string& line : log.lines) {
    // 'wrong' is the password of the first case and is not part of the expected fault text, so
    // finding it would mean that the log gives away passwords.
    EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
  }
}

// libxml2's parse errors quote the line they stop at; a password on that line must reach
// neither the fault nor the log.
TEST(SandboxLogTest, AMalformedRequestQuotesNoneOfItsContent) {
  LogLines log;
  Sandbox sandbox(SandboxSetup{{}, 0, log.Sink()});
  // The checks below look for 'Secret', a piece from the middle, so that a message quoting only
  // part of the password is caught as well.
  const std::string secret = "Sup3rSecretPassw0rd";
  const std::string envelope =
      RequestEnvelope("login", {{"userName", "demo"}, {"password", "PASSWORD"}});
  // Each entry breaks the XML in another way, and each carries the secret next to the spot where
  // the parser stops.
  const std::string passwords[] = {
      secret + "&more",                     // an unescaped ampersand
      "&" + secret + ";",                   // an entity that does not exist
      secret + "<",                         // markup cut short
      secret + "</userName>",               // a mismatched end tag
      secret + std::string("\xff\xfe", 2),  // not UTF-8
  };
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    std::string body = envelope;
    // The placeholder is replaced in the finished envelope, so the broken octets reach the server
    // just as they are listed. The search is case-sensitive and finds the value in capitals, not
    // the element name 'password'; 8 is the length of the placeholder.
    body.replace(body.find("PASSWORD"), 8, password);
    const Body request = LibraryMultipart(body, "-");
    const Reply r = sandbox.PostRaw("/EOlvestra", request.contentType, request.octets, "\"login\"");
    EXPECT_EQ(r.status, 500);
    const std::string fault = FaultText(r);
    EXPECT_TRUE(fault.starts_with("The SOAP envelope is not well-formed XML")) << fault;
    EXPECT_EQ(fault.find("Secret"), std::string::npos) << fault;
    EXPECT_EQ(log.Last().find("Secret"), std::string::npos) << log.Last();
  }
}

// Forty clients that send their headers an octet at a time hold forty connections; the
// service goes on answering everyone else.
TEST(SandboxHttpTest, SlowClientsDoNotHoldUpTheOthers) {
  Sandbox sandbox;
  // Connection cannot be copied or moved, so the vector holds pointers to them.
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<Connection>(sandbox.port()));
    // The blank line that would end the headers is never sent, so the server has to go on waiting
    // for the rest of X-Slow.
    ASSERT_TRUE(slow.back()->Send("POST /EOlvestra HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    // cpp-httplib listens with a backlog of 5: connections made faster than it accepts them
    // wait for the client's SYN to be sent again, a second or more.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::atomic<bool> done{false};
  // Adds one octet to every open header about five times a second, so that none of the forty
  // connections falls silent while the ordinary call is made.
  std::thread trickle([&] {
    while (!done) {
      for (auto& connection : slow) connection->Send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // The client gives up after its own read time-out if nobody serves it.
  const eolvestra::test::Failure failure = eolvestra::test::FailureOf(
      [&] { EXPECT_EQ(ResultText(sandbox.Call("version", {})), "eolvestra-sandbox test"); });
  // The flag has to be set before the join, or the loop would never end. The failure was caught
  // above and is judged only after the join, because an exception that left the test while the
  // thread was still running would end the whole test program.
  done = true;
  trickle.join();
  EXPECT_TRUE(failure.kind.empty()) << failure;
}

// A client may send as many requests as it likes over one connection.
TEST(SandboxHttpTest, OneConnectionServesManyRequests) {
  Sandbox sandbox;
  const std::string envelope = RequestEnvelope("version", {});
  // Without a Connection header, HTTP/1.1 keeps the connection open, so the request does not have
  // to ask for it.
  const std::string request =
      "POST /EOlvestra HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
      "Content-Length: " +
      std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
  Connection connection(sandbox.port());
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(connection.Send(request));
    // Each answer is read in full before the next request goes out, so the requests follow one
    // another and are not pipelined.
    const std::string answer = connection.ReadAnswer();
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
  }
}

TEST(SandboxHttpTest, OtherMethodsOnTheServicePathsAre405) {
  Sandbox sandbox;
  for (const char* path : {"/EOlvestra", "/quveolvestra/services/EOlvestra"}) {
    for (const char* method : {"GET", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
      SCOPED_TRACE(std::string(method) + " " + path);
      // The length of 0 tells the server that no body follows, so it need not wait for one with
      // PUT or PATCH. GET is refused here as well, since these targets lack the '?wsdl' that the
      // WSDL tests ask for.
      std::string answer = sandbox.Raw(std::string(method) + " " + path +
                                       " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 405")) << answer;
      EXPECT_NE(answer.find("\r\nAllow: POST\r\n"), std::string::npos) << answer;
      EXPECT_NE(answer.find("Send SOAP requests to this address with POST"), std::string::npos);
    }
  }
}

// Takes the XML alone, so the caller has to cut off the HTTP headers first. The result is the
// location attribute found by way of service, port and address.
std::string WsdlAddress(const std::string& wsdl) {
  xml::Document doc = xml::Document::Parse(wsdl);
  return doc.Root()
      .ChildElement("service")
      .ChildElement("port")
      .ChildElement("address")
      .Attribute("location")
      .Text();
}

TEST(SandboxHttpTest, WsdlOnBothPathsNamesTheAddressTheClientAskedFor) {
  Sandbox sandbox;
  const std::string bound = "http://127.0.0.1:" + std::to_string(sandbox.port());
  // 253 characters, the most a host name has, in labels of at most 63.
  const std::string label(63, 'h');
  // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253. One more 'x'
  // gives 254 characters while the last label, now 62 long, is still allowed, so that case tests
  // the total length alone.
  const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'h');
  struct Case {
    std::string target, host, address;
  };
  // A host that is not accepted is replaced by the address the server is bound to, while the path
  // asked for is kept. Some cases sit on either side of a limit: port 65535 is taken over and
  // 65536 is not, and a label of 64 characters fails although the whole name has only 69.
  const Case cases[] = {
      {"/EOlvestra?wsdl", "sandbox.test:8080", "http://sandbox.test:8080/EOlvestra"},
      {"/quveolvestra/services/EOlvestra?wsdl", "[::1]:9",
       "http://[::1]:9/quveolvestra/services/EOlvestra"},
      {"/quveolvestra/services/EOlvestra/wsdl/EOlvestra.wsdl", "10.0.0.5",
       "http://10.0.0.5/quveolvestra/services/EOlvestra"},
      // Anything but a host and port is not written into the WSDL.
      {"/EOlvestra?wsdl", "evil\"/><x", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", "a/b", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", "sandbox.test:65535", "http://sandbox.test:65535/EOlvestra"},
      {"/EOlvestra?wsdl", "sandbox.test:65536", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", "sandbox.test:99999", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", "sandbox.test:0", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", longest, "http://" + longest + "/EOlvestra"},
      {"/EOlvestra?wsdl", longest + "x", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", std::string(64, 'a') + ".test", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", "a..b", bound + "/EOlvestra"},
      {"/EOlvestra?wsdl", std::string(5000, 'a'), bound + "/EOlvestra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " Host: " + c.host);
    // The Host header is written by hand so that malformed values go out unchanged. 'Connection:
    // close' makes the server hang up after the answer, which is what Raw waits for.
    std::string answer = sandbox.Raw("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host +
                                     "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_EQ(WsdlAddress(answer.substr(answer.find("\r\n\r\n") + 4)), c.address);
  }
}

TEST(SandboxHttpTest, WsdlDocumentsEachOperationAndDescribesAttachments) {
  Sandbox sandbox;
  Reply r = sandbox.Get("/EOlvestra?wsdl");
  ASSERT_EQ(r.status, 200);
  xml::Document doc = xml::Document::Parse(r.body);
  const std::string wsdlNs = "http://schemas.xmlsoap.org/wsdl/";
  const std::string mimeNs = "http://schemas.xmlsoap.org/wsdl/mime/";
  for (xml::Node op = doc.Root().ChildElement("portType").FirstChild(); op; op = op.NextSibling()) {
    // The siblings include the white space between elements, which has to be skipped before
    // looking for children.
    if (op.Kind() != xml::NodeKind::Element) continue;
    xml::Node documentation = op.ChildElement("documentation");
    ASSERT_TRUE(documentation) << op.Attribute("name").Text();
    EXPECT_EQ(documentation.NamespaceUri(), wsdlNs);
    EXPECT_FALSE(documentation.Text().empty());
  }
  // Which side of which operation is MIME bound, and to which message part.
  std::vector<std::string> mime;
  for (xml::Node op = doc.Root().ChildElement("binding").FirstChild(); op; op = op.NextSibling()) {
    // A binding also holds elements that are not operations, such as the one naming the SOAP
    // transport.
    if (op.Kind() != xml::NodeKind::Element || op.LocalName() != "operation") continue;
    for (xml::Node side = op.FirstChild(); side; side = side.NextSibling()) {
      // Anything but an element becomes an empty node, so the test below skips it just like a side
      // without multipartRelated.
      xml::Node related = side.Kind() == xml::NodeKind::Element
                              ? side.ChildElement("multipartRelated")
                              : xml::Node();
      if (!related) continue;
      EXPECT_EQ(related.NamespaceUri(), mimeNs);
      // Builds one line per MIME side, for example 'sendDocument input', then ' body:parameters',
      // then ' content:document:application/octet-stream'.
      std::string entry = op.Attribute("name").Text() + " " + side.LocalName();
      for (xml::Node part = related.FirstChild(); part; part = part.NextSibling()) {
        if (part.Kind() != xml::NodeKind::Element) continue;
        if (xml::Node body = part.ChildElement("body")) {
          entry += " body:" + body.Attribute("parts").Text();
        }
        if (xml::Node content = part.ChildElement("content")) {
          entry += " content:" + content.Attribute("part").Text() + ":" +
                   content.Attribute("type").Text();
        }
      }
      mime.push_back(entry);
    }
  }
  const std::vector<std::string> expected = {
      "sendDocument input body:parameters content:document:application/octet-stream",
      "receiveDocument output body:parameters content:document:application/octet-stream"};
  // Comparing the whole list also shows that no other operation or side is MIME bound.
  EXPECT_EQ(mime, expected);
  EXPECT_NE(r.body.find("<wsdl:message name=\"sendDocumentRequest\">\n  <wsdl:part "
                        "name=\"parameters\" element=\"impl:sendDocument\"/>\n  <wsdl:part "
                        "name=\"document\" type=\"xsd:base64Binary\"/>"),
            std::string::npos);
}

// Toolkits without the MIME binding put every part of a message into the body, so the
// port for them has messages without the document and a binding without MIME.
TEST(SandboxHttpTest, WsdlHasAPortWithoutTheMimeBinding) {
  Sandbox sandbox;
  Reply r = sandbox.Get("/EOlvestra?wsdl");
  ASSERT_EQ(r.status, 200);
  xml::Document doc = xml::Document::Parse(r.body);
  std::vector<std::string> ports;
  for (xml::Node n = doc.Root().ChildElement("service").FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == xml::NodeKind::Element && n.LocalName() == "port") {
      ports.push_back(n.Attribute("name").Text() + " " + n.Attribute("binding").Text());
    }
  }
  // The order counts too: the port with the MIME binding comes first.
  EXPECT_EQ(ports, (std::vector<std::string>{"EOlvestra impl:EOlvestraSoapBinding",
                                             "EOlvestraPlain impl:EOlvestraPlainSoapBinding"}));
  for (const char* message : {"sendDocumentPlainRequest\">\n  <wsdl:part name=\"parameters\" "
                              "element=\"impl:sendDocument\"/>\n </wsdl:message>",
                              "receiveDocumentPlainResponse\">\n  <wsdl:part name=\"parameters\" "
                              "element=\"impl:receiveDocumentResponse\"/>\n </wsdl:message>"}) {
    // The closing message tag is part of the searched text, straight after the parameters part,
    // which proves that no document part follows.
    EXPECT_NE(r.body.find("<wsdl:message name=\"" + std::string(message)), std::string::npos)
        << message;
  }
  const size_t plain = r.body.find("<wsdl:binding name=\"EOlvestraPlainSoapBinding\"");
  ASSERT_NE(plain, std::string::npos);
  // Cut out from its opening tag to the next closing tag, because the other binding in the same
  // WSDL does contain MIME elements.
  const std::string binding = r.body.substr(plain, r.body.find("</wsdl:binding>", plain) - plain);
  EXPECT_EQ(binding.find("mime:"), std::string::npos);
  EXPECT_NE(binding.find("type=\"impl:EOlvestraPlain_SEI\""), std::string::npos);
}

}  // namespace
}  // namespace eolvestra::sandbox::test
