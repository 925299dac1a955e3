// Plain answers are read without the XML parser; wherever that reading takes an answer it
// must give what the parser gives, for the answers themselves and for every small damage
// to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SoapPlainAnswer.h"

namespace eolvestra {
namespace {

const std::string kEnv = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// The head goes in front of Body, where a SOAP header belongs. The prefixes soapenv and xsi are
// declared here, so bodies may use both.
std::string Envelope(const std::string& body, const std::string& head = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<soapenv:Envelope xmlns:soapenv=\"" + kEnv +
         "\" xmlns:xsi=\"" + kXsi + "\">" + head + "<soapenv:Body>" + body +
         "</soapenv:Body></soapenv:Envelope>";
}

// Where plain is false the reader must decline the answer, and present, nil and text are not
// compared.
struct Case {
  const char* name;
  std::string answer;
  bool plain;  // taken without the parser
  bool present;
  bool nil;
  std::string text;
};

// The rows with plain set to false hold what the reader leaves to the parser, such as faults,
// references, comments, carriage returns, octets above ASCII and nested elements. In the "layout
// and a header" row the response has two children and the one named Return gives the text, "y z".
// An empty element counts as nil, but one with an href does not.
std::vector<Case> Cases() {
  return {
      {"one result",
       Envelope("<versionResponse xmlns=\"urn:x\"><versionReturn>1.0.0</versionReturn>"
                "</versionResponse>"),
       true, true, false, "1.0.0"},
      {"layout and a header",
       "<?xml version='1.0'?>\n<e:Envelope xmlns:e='" + kEnv +
           "'>\n  <e:Header/>\n  <e:Body>\n    <ns:r xmlns:ns = \"urn:y\">\n      "
           "<ns:a>x</ns:a>\n      <ns:Return>y z</ns:Return>\n    </ns:r>\n  </e:Body>\n"
           "</e:Envelope>\n",
       true, true, false, "y z"},
      {"default namespace",
       "<Envelope xmlns=\"" + kEnv + "\"><Body><r><v>7</v></r></Body></Envelope>", true, true,
       false, "7"},
      {"nil", Envelope("<r><v xsi:nil=\"true\">ignored</v></r>"), true, true, true, ""},
      {"NULL one", Envelope("<r><v xsi:NULL=\"1\"/></r>"), true, true, true, ""},
      {"attributes and brackets", Envelope("<r><v x=\"1\" y='2' >x]]y</v></r>"), true, true, false,
       "x]]y"},
      {"nil false", Envelope("<r><v xsi:nil=\"false\">t</v></r>"), true, true, false, "t"},
      {"empty result", Envelope("<r><v/></r>"), true, true, true, ""},
      {"href", Envelope("<r><v href=\"#id\"/></r>"), true, true, false, ""},
      {"empty response", Envelope("<r/>"), true, false, true, ""},
      {"empty body", Envelope(""), true, false, true, ""},
      {"no body", "<e:Envelope xmlns:e=\"" + kEnv + "\"><e:Header/></e:Envelope>", true, false,
       true, ""},
      {"fault", Envelope("<soapenv:Fault><faultcode>c</faultcode></soapenv:Fault>"), false, false,
       true, ""},
      {"wrong namespace", "<Envelope xmlns=\"urn:no\"><Body/></Envelope>", false, false, true, ""},
      {"reference", Envelope("<r><v>a&amp;b</v></r>"), false, false, true, ""},
      {"comment", Envelope("<r><!-- c --><v>t</v></r>"), false, false, true, ""},
      {"carriage return", Envelope("<r><v>a\r\nb</v></r>"), false, false, true, ""},
      {"high octets", Envelope("<r><v>\xc5\xbe</v></r>"), false, false, true, ""},
      {"nested result", Envelope("<r><v><w>t</w></v></r>"), false, false, true, ""},
  };
}

// Declining an answer is allowed at any time, so an empty optional passes. Once an answer is
// taken, the parser must accept it too and agree on all three fields.
void ExpectSame(const std::string& answer) {
  std::optional<SoapResult> plain = ReadPlainSoapResponse(answer);
  if (!plain) return;
  SoapResult parsed;
  try {
    // Caught here so that the offending answer is printed and the remaining variants still run.
    parsed = ParseSoapResponse(answer);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "taken without the parser, but the parser says: " << e.what() << "\n"
                  << answer;
    return;
  }
  EXPECT_TRUE(plain->present == parsed.present && plain->nil == parsed.nil &&
              plain->text == parsed.text)
      << answer;
}

TEST(PlainAnswer, GivesWhatTheParserGives) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::optional<SoapResult> plain = ReadPlainSoapResponse(c.answer);
    // This has to stop the test on a mismatch, because the expectations below dereference plain.
    ASSERT_EQ(plain.has_value(), c.plain);
    ExpectSame(c.answer);
    if (!c.plain) continue;
    EXPECT_EQ(plain->present, c.present);
    EXPECT_EQ(plain->nil, c.nil);
    EXPECT_EQ(plain->text, c.text);
  }
}

// Every octet left out, replaced or added, at every position of every case.
TEST(PlainAnswer, DamagedAnswersAreLeftToTheParserOrReadAlike) {
  // Markup characters, quotes, white space and a few others that matter to a parser, with one
  // octet above ASCII. \x80 stands last because a hex escape would swallow hex digits that
  // followed it.
  const std::string octets = "<>/=:\"' \t\n\r&!?xX-]\x80";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string& a = c.answer;
    // The last position is one past the end, where an octet can be added but none left out or
    // replaced. A position inside the text gives 1 omission, 1 cut, 19 replacements and 19
    // insertions, 40 answers in all.
    for (std::size_t at = 0; at <= a.size(); ++at) {
      if (at < a.size()) ExpectSame(a.substr(0, at) + a.substr(at + 1));
      // Cuts the answer off at this position; at the last one it is the undamaged answer.
      ExpectSame(a.substr(0, at));
      for (char o : octets) {
        if (at < a.size()) ExpectSame(a.substr(0, at) + o + a.substr(at + 1));
        ExpectSame(a.substr(0, at) + o + a.substr(at));
      }
    }
  }
}

}  // namespace
}  // namespace eolvestra
