// Answers of a hostile or broken service, read by the SOAP client.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/Failure.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapErrors.h"
#include "service/MultipartSplitter.h"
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

// Over the wire: receiveDocument answers with broken multipart framing. A document part
// that the answer cut off fails the call; only an answer that closes right after its
// envelope carries no document.
TEST_F(HostileMultipart, AnswersWithoutTheirClosingDelimiter) {
  const std::string b = "----=_Part_9_9.9";
  const std::string d = "--" + b;
  const std::string type = "multipart/related; type=\"text/xml\"; boundary=\"" + b + "\"";
  const std::string first = d + "\r\nContent-Type: text/xml\r\n\r\n" +
                            ReturnEnvelope("receiveDocument", "ok") + "\r\n" + d;
  const std::string head = "\r\nContent-Type: application/octet-stream\r\n\r\n";
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> attachment;  // nullopt: the call fails as an invalid answer
  } cases[] = {
      {"closed after the envelope", first + "--\r\n", ""},
      {"no closing delimiter", first + head + "DOCUMENT", std::nullopt},
      {"closing delimiter cut short", first + head + "DOCUMENT\r\n--", std::nullopt},
      {"part headers only", first + head, std::nullopt},
      {"ends at the second delimiter", first, std::nullopt},
      {"ends one octet into the closing mark", first + "-", std::nullopt},
      {"huge attachment, no closing delimiter", first + head + std::string(4u << 20, 'x'),
       std::nullopt},
      // One delimiter line: the envelope is lost, and the answer reads as malformed.
      {"envelope part only",
       d + "\r\nContent-Type: text/xml\r\n\r\n" + ReturnEnvelope("receiveDocument", "ok"),
       std::nullopt},
      {"delimiter and nothing else", d, std::nullopt},
  };
  const std::function<std::string()> receives[] = {
      [] { return SOAPReceiveDocument(3); },
      [] {
        StringSink sink;
        SOAPReceiveDocument(3, sink);
        return sink.text;
      },
      [] { return ansi::Utf16ToUtf8(SOAPReceiveDocumentCommit(3, true)); },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t way = 0; way < std::size(receives); ++way) {
      SCOPED_TRACE(way);
      LoopbackServer server(LoopbackServer::InTurn(
          {HttpReply(200, "OK", type, c.body), ReturnReply("version", "next")}));
      PointAt(server);
      try {
        const std::string got = receives[way]();
        ASSERT_TRUE(c.attachment.has_value()) << "the call succeeded";
        if (way != 2) {
          EXPECT_EQ(got, *c.attachment);
        }
      } catch (const Error& e) {
        EXPECT_FALSE(c.attachment.has_value()) << e.what();
        EXPECT_EQ(e.Detail().category, FailureCategory::InvalidAnswer) << e.what();
      }
      EXPECT_EQ(SOAPVersion(), u"next");
    }
  }
}

}  // namespace
}  // namespace eolvestra::test
