// How an answer envelope reads, without the HTTP exchange: namespaces and prefixes, layout,
// nil markers, and the texts the parser hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Failure.h"
#include "platform/soap/SoapClient.h"

namespace eolvestra {
namespace {

// The parser compares this name as text; it also appears in the message expected for an envelope
// in another namespace.
const std::string kEnv = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// xsi is declared on the root so that the nil attributes inside body have a bound prefix. head
// goes before the Body element, where a SOAP header belongs.
std::string Envelope(const std::string& body, const std::string& head = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<soapenv:Envelope xmlns:soapenv=\"" + kEnv +
         "\" xmlns:xsi=\"" + kXsi + "\">" + head + "<soapenv:Body>" + body +
         "</soapenv:Body></soapenv:Envelope>";
}

// When error is set, the other expectations describe an untouched SoapResult: not present, nil, no
// text.
struct Case {
  const char* name;
  std::string answer;
  bool present;
  bool nil;
  std::string text;
  std::string error;  // the message, when the answer fails
};

TEST(AnswerEnvelope, Reads) {
  // Pairs of cases fix the finer rules. An empty element counts as nil, but one with an href does
  // not; a true nil marker wins over any text, so \"ignored\" is dropped, while nil=\"false\"
  // keeps \"t\". Of the two children in the layout case the result is \"y z\" from Return, not
  // \"x\" from the element before it. CR LF inside a text arrives as a single LF, as XML
  // prescribes.
  const std::vector<Case> cases = {
      {"one result",
       Envelope("<versionResponse xmlns=\"urn:x\"><versionReturn>1.0.0</versionReturn>"
                "</versionResponse>"),
       true, false, "1.0.0", ""},
      {"layout and a header",
       "<?xml version='1.0'?>\n<e:Envelope xmlns:e='" + kEnv +
           "'>\n  <e:Header/>\n  <e:Body>\n    <ns:r xmlns:ns = \"urn:y\">\n      "
           "<ns:a>x</ns:a>\n      <ns:Return>y z</ns:Return>\n    </ns:r>\n  </e:Body>\n"
           "</e:Envelope>\n",
       true, false, "y z", ""},
      {"default namespace",
       "<Envelope xmlns=\"" + kEnv + "\"><Body><r><v>7</v></r></Body></Envelope>", true, false, "7",
       ""},
      {"nil", Envelope("<r><v xsi:nil=\"true\">ignored</v></r>"), true, true, "", ""},
      {"NULL one", Envelope("<r><v xsi:NULL=\"1\"/></r>"), true, true, "", ""},
      {"attributes and brackets", Envelope("<r><v x=\"1\" y='2' >x]]y</v></r>"), true, false,
       "x]]y", ""},
      {"nil false", Envelope("<r><v xsi:nil=\"false\">t</v></r>"), true, false, "t", ""},
      {"empty result", Envelope("<r><v/></r>"), true, true, "", ""},
      {"href", Envelope("<r><v href=\"#id\"/></r>"), true, false, "", ""},
      {"empty response", Envelope("<r/>"), false, true, "", ""},
      {"empty body", Envelope(""), false, true, "", ""},
      {"no body", "<e:Envelope xmlns:e=\"" + kEnv + "\"><e:Header/></e:Envelope>", false, true, "",
       ""},
      {"fault", Envelope("<soapenv:Fault><faultstring>f</faultstring></soapenv:Fault>"), false,
       true, "", "f"},
      {"wrong namespace", "<Envelope xmlns=\"urn:no\"><Body/></Envelope>", false, true, "",
       "DocumentElement " + kEnv + ":Envelope expected, urn:no:Envelope found"},
      {"reference", Envelope("<r><v>a&amp;b</v></r>"), true, false, "a&b", ""},
      {"comment", Envelope("<r><!-- c --><v>t</v></r>"), true, false, "t", ""},
      {"carriage return", Envelope("<r><v>a\r\nb</v></r>"), true, false, "a\nb", ""},
      {"high octets", Envelope("<r><v>\xc5\xbe</v></r>"), true, false, "\xc5\xbe", ""},
      {"nested result", Envelope("<r><v><w>t</w></v></r>"), true, false, "t", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoapResult result;
    // A throwing read never reaches the assignment, so the checks below then see the defaults. For
    // the cases that succeed, the failure's text must be empty.
    EXPECT_EQ(test::FailureOf([&] { result = ReadSoapResponse(c.answer); }).text, c.error);
    EXPECT_EQ(result.present, c.present);
    EXPECT_EQ(result.nil, c.nil);
    EXPECT_EQ(result.text, c.text);
  }
}

}  // namespace
}  // namespace eolvestra
