#include <gtest/gtest.h>

#include "common/Failure.h"
#include "platform/soap/SoapErrors.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

// The value is compared only if the call returns; kind and message are looked at afterwards in
// either case.
struct ResponseCase {
  const char* name;
  Reply reply;
  bool integer = false;  // asked through isUserEDIEnabled, else through version
  std::u16string text;
  std::int32_t number = 0;
  std::string error;    // the failure's kind; empty: none
  std::string message;  // "$URL" stands for the endpoint
};

// The envelope declares the prefixes soapenv and xsi, so a body may use them; other prefixes, such
// as r, must be declared in the body.
Reply Xml(const std::string& body) {
  return SoapReply(SoapEnvelope(body));
}

ResponseCase Text(const char* name, Reply reply, std::u16string text) {
  return {name, std::move(reply), false, std::move(text), 0, {}, {}};
}
ResponseCase Number(const char* name, Reply reply, std::int32_t number) {
  return {name, std::move(reply), true, {}, number, {}, {}};
}
// An empty message leaves the wording unchecked, as in the "malformed XML" row. The integer flag
// is for conversion failures, which a text result cannot raise.
ResponseCase Fails(const char* name, Reply reply, std::string kind, std::string message,
                   bool integer = false) {
  return {name, std::move(reply), integer, {}, 0, std::move(kind), std::move(message)};
}

class ResponseTest : public ServiceStateTest {};

TEST_F(ResponseTest, AnswerCases) {
  const std::string ns = "xmlns:r=\"urn:x\"";
  // A lone child of the response element is the result whatever its name. Among several, the one
  // called return or Result is taken, letter case ignored; without such a name the call fails and
  // quotes the response element. An empty Body gives an empty text or 0, but a result element that
  // is present and empty is no valid integer. 99999999999 fails because it exceeds 2147483647, the
  // largest 32-bit value. A fault sent with status 500 is reported by its faultstring, while a 404
  // with HTML is reported by its status.
  const std::vector<ResponseCase> cases = {
      Text("single child element",
           Xml("<r:vR " + ns + "><r:loginReturn>G-1</r:loginReturn></r:vR>"), u"G-1"),
      Text("a and return", Xml("<r:vR " + ns + "><r:a>no</r:a><r:return>yes</r:return></r:vR>"),
           u"yes"),
      Text("Result in other letter case", Xml("<vR><a>no</a><RESULT>yes</RESULT></vR>"), u"yes"),
      Fails("two unnamed children", Xml("<r:vR " + ns + "><r:a>1</r:a><r:b>2</r:b></r:vR>"),
            "ESOAPDomConvertError",
            "SOAP Response Packet: result element expected, received \"<r:vR " + ns +
                "><r:a>1</r:a><r:b>2</r:b></r:vR>\""),
      Text("empty Body", Xml(""), u""),
      Text("response element without children", Xml("<r:vR " + ns + "/>"), u""),
      Text("nil result", Xml("<vR><x xsi:nil=\"TRUE\">ignored</x></vR>"), u""),
      Text("non-ASCII text", Xml("<vR><x>\xC4\x8D &amp; \xE2\x82\xAC</x></vR>"),
           u"\u010D & \u20AC"),
      Text("header before body",
           SoapReply("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                     "<e:Header><h/></e:Header><e:Body><vR><x>v</x></vR></e:Body></e:Envelope>"),
           u"v"),
      Fails("fault with status 500",
            HttpReply(500, "Internal Server Error", "text/xml; charset=utf-8",
                      SoapEnvelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode>"
                                   "<faultstring>Session expired</faultstring></soapenv:Fault>")),
            "ERemotableException", "Session expired"),
      Fails("status 404", HttpReply(404, "Not Found", "text/html", "<html/>"), "ESOAPHTTPException",
            "Not Found (404) - '$URL'"),
      Fails("text/html answer", HttpReply(200, "OK", "text/html", "<html/>"), "ESOAPHTTPException",
            "Received content of invalid Content-Type setting: text/html - SOAP expects "
            "\"text/xml\""),
      Fails("text/plain in capitals", HttpReply(200, "OK", "TEXT/PLAIN", "x"), "ESOAPHTTPException",
            "Received content of invalid Content-Type setting: TEXT/PLAIN - SOAP expects "
            "\"text/xml\""),
      Fails("not an envelope", SoapReply("<r:Foo " + ns + "/>"), "ESOAPDomConvertError",
            "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
            "urn:x:Foo found"),
      Fails("envelope without children",
            SoapReply("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"),
            "ESOAPDomConvertError", "Invalid SOAP request"),
      Fails("second Body",
            SoapReply("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<e:Body/><e:Body/></e:Envelope>"),
            "ESOAPDomConvertError", "Invalid SOAP response"),
      Fails("empty answer", SoapReply(""), "ESOAPDomConvertError", "Invalid SOAP Response"),
      Fails("malformed XML", SoapReply("<e:Envelope"), "EDOMParseError", ""),
      Number("integer result", Xml("<vR><x> 12 </x></vR>"), 12),
      Number("negative integer", Xml("<vR><x>-3</x></vR>"), -3),
      Number("integer with empty Body", Xml(""), 0),
      Fails("empty integer result", Xml("<vR><x></x></vR>"), "EConvertError",
            "'' is not a valid integer value", true),
      Fails("integer out of range", Xml("<vR><x>99999999999</x></vR>"), "EConvertError",
            "'99999999999' is not a valid integer value", true),
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Always(c.reply));
    PointAt(server);
    // The row is const and the server's port is known only now, so the placeholder is filled in on
    // a copy.
    std::string message = c.message;
    if (std::size_t at = message.find("$URL"); at != std::string::npos) {
      message.replace(at, 4, server.Url("/EOlvestra"));
    }
    // The comparison inside runs only when the call returns; an exception skips it and comes back
    // as the failure.
    const Failure failure = FailureOf([&] {
      if (c.integer) {
        EXPECT_EQ(SOAPIsUserEDIEnabled("u", "p", "t"), c.number);
      } else {
        EXPECT_EQ(SOAPVersion(), c.text);
      }
    });
    // A row that should succeed has an empty kind, so an unexpected exception shows here with its
    // details.
    EXPECT_EQ(failure.kind, c.error) << failure;
    if (!message.empty()) {
      EXPECT_EQ(failure.text, message);
    }
  }
}

}  // namespace
}  // namespace eolvestra::test
