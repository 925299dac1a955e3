// Answers of a hostile or broken service, read by the SOAP client.
#include <gtest/gtest.h>

#include <optional>

#include "common/Failure.h"
#include "platform/Errors.h"
#include "platform/SoapClient.h"
#include "platform/SoapErrors.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

const std::string kNs = "http://schemas.xmlsoap.org/soap/envelope/";

std::string Envelope(const std::string& inner) {
  return "<s:Envelope xmlns:s=\"" + kNs + "\">" + inner + "</s:Envelope>";
}

const std::string kResponse = "<r xmlns=\"urn:x\"><return>fine</return></r>";

struct AnswerCase {
  const char* name;
  std::string envelope;
  std::string kind;  // of the failure; empty for a result
  std::string text;  // the result text or the message
};

TEST(HostileSoapAnswer, EachReadsAsDocumentedOrFailsClearly) {
  const std::string hugeFault(8u << 20, 'F');
  const AnswerCase cases[] = {
      {"no Body, only a Header", Envelope("<s:Header/>"), "", ""},
      {"no children at all", Envelope(""), "ESOAPDomConvertError", "Invalid SOAP request"},
      {"two Bodies",
       Envelope("<s:Body>" + kResponse + "</s:Body><s:Body>" + kResponse + "</s:Body>"),
       "ESOAPDomConvertError", "Invalid SOAP response"},
      {"two Headers", Envelope("<s:Header/><s:Header/><s:Body>" + kResponse + "</s:Body>"),
       "ESOAPDomConvertError", "Invalid SOAP response"},
      // Children are matched by local name only.
      {"Body in another namespace",
       Envelope("<b:Body xmlns:b=\"urn:other\">" + kResponse + "</b:Body>"), "", "fine"},
      {"huge fault string",
       Envelope("<s:Body><s:Fault><faultcode>s:Server</faultcode><faultstring>" + hugeFault +
                "</faultstring></s:Fault></s:Body>"),
       "ERemotableException", hugeFault},
      {"fault without a string", Envelope("<s:Body><s:Fault/></s:Body>"), "ERemotableException",
       ""},
      {"envelope of SOAP 1.2", "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"/>",
       "ESOAPDomConvertError",
       "DocumentElement " + kNs +
           ":Envelope expected, "
           "http://www.w3.org/2003/05/soap-envelope:Envelope found"},
      {"text after the envelope", Envelope("<s:Body>" + kResponse + "</s:Body>") + "junk",
       "EDOMParseError", ""},
      {"only white space", "  \r\n ", "ESOAPDomConvertError", "Invalid SOAP Response"},
      {"external entity in the result",
       "<!DOCTYPE s:Envelope [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           Envelope("<s:Body><r xmlns=\"urn:x\"><return>&x;</return></r></s:Body>"),
       "EDOMParseError", ""},
      {"billion laughs in a fault",
       "<!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>" +
           Envelope("<s:Body><s:Fault><faultstring>&d;&d;&d;</faultstring></s:Fault></s:Body>"),
       "EDOMParseError", ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    const Failure failure = FailureOf([&] { text = ReadSoapResponse(c.envelope).text; });
    EXPECT_EQ(failure.kind, c.kind);
    if (!failure.kind.empty()) text = failure.text;
    if (c.kind != "EDOMParseError") {
      EXPECT_EQ(text.size(), c.text.size());
      EXPECT_TRUE(text == c.text) << text.substr(0, 200);
    } else {
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find("root:"), std::string::npos) << "a file was read";
    }
  }
}

class HostileMultipart : public ServiceStateTest {};

// Over the wire: receiveDocument answers with broken multipart framing.
TEST_F(HostileMultipart, AnswersWithoutTheirClosingDelimiter) {
  const std::string b = "----=_Part_9_9.9";
  const std::string d = "--" + b;
  const std::string type = "multipart/related; type=\"text/xml\"; boundary=\"" + b + "\"";
  const std::string envelope = SoapEnvelope(
      "<ns:receiveDocumentResponse xmlns:ns=\"urn:x\"><ns:receiveDocumentReturn>ok"
      "</ns:receiveDocumentReturn></ns:receiveDocumentResponse>");
  const std::string head = "\r\nContent-Type: application/octet-stream\r\n\r\n";
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> attachment;  // nullopt: the call fails
  } cases[] = {
      // Only two delimiter lines: the envelope is read, the attachment is empty.
      {"no closing delimiter",
       d + "\r\nContent-Type: text/xml\r\n\r\n" + envelope + "\r\n" + d + head + "DOCUMENT", ""},
      {"closing delimiter cut short",
       d + "\r\nContent-Type: text/xml\r\n\r\n" + envelope + "\r\n" + d + head + "DOCUMENT\r\n--",
       ""},
      // One delimiter line: the envelope is lost, and the answer reads as malformed.
      {"envelope part only", d + "\r\nContent-Type: text/xml\r\n\r\n" + envelope, std::nullopt},
      {"delimiter and nothing else", d, std::nullopt},
      {"huge attachment, no closing delimiter",
       d + "\r\nContent-Type: text/xml\r\n\r\n" + envelope + "\r\n" + d + head +
           std::string(4u << 20, 'x'),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::InTurn(
        {HttpReply(200, "OK", type, c.body), ReturnReply("version", "next")}));
    PointAt(server);
    if (c.attachment) {
      EXPECT_EQ(SOAPReceiveDocument(3), *c.attachment);
    } else {
      EXPECT_THROW(SOAPReceiveDocument(3), ESOAPDomConvertError);
    }
    EXPECT_EQ(SOAPVersion(), u"next");
  }
}

}  // namespace
}  // namespace eolvestra::test
