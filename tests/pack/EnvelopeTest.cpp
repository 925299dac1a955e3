#include <gtest/gtest.h>

#include <functional>

#include "common/Failure.h"
#include "common/MessageCapture.h"
#include "common/TempDir.h"
#include "pack/UPack.h"
#include "platform/base/Errors.h"

namespace eolvestra {
namespace {

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  for (std::string_view line : lines) out.append(line).append("\r\n");
  return out;
}

struct WriteCase {
  const char* name;
  std::function<void(TPack&)> fill;
  std::string expected;
};

class EnvelopeWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(EnvelopeWrite, WritesOnlyWhatIsSet) {
  TPack pack;
  GetParam().fill(pack);
  EXPECT_EQ(pack.BuildEnvelopeXml(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeWrite,
    testing::Values(
        WriteCase{"NothingSet", [](TPack&) {},
                  Lines({"<envelope>", "  <header/>", "  <document/>", "</envelope>"})},
        WriteCase{"OnlyCountry",
                  [](TPack& p) { p.GetHeader().GetFrom().GetPhysicalAddress().country = "SI"; },
                  Lines({"<envelope>", "  <header>", "    <from>", "      <physical-address>",
                         "        <country>SI</country>", "      </physical-address>",
                         "    </from>", "  </header>", "  <document/>", "</envelope>"})},
        WriteCase{
            "EmptyAndDuplicateParams",
            [](TPack& p) {
              p.GetHeader().GetParams().Add(TParam());
              p.GetHeader().GetParams().Add(TParam("n", "1"));
              p.GetHeader().GetParams().Add(TParam("n", "2"));
            },
            Lines({"<envelope>", "  <header>", "    <params>", "      <param/>",
                   "      <param Name=\"n\" Value=\"1\"/>", "      <param Name=\"n\" Value=\"2\"/>",
                   "    </params>", "  </header>", "  <document/>", "</envelope>"})},
        WriteCase{"EmptyAttachmentLeftOut",
                  [](TPack& p) {
                    p.GetAttachments().Add(std::make_unique<TDocument>());
                    p.GetAttachments().Add(std::make_unique<TDocument>()).description = "d";
                  },
                  Lines({"<envelope>", "  <header/>", "  <document/>", "  <attachments>",
                         "    <document>", "      <description>d</description>", "    </document>",
                         "  </attachments>", "</envelope>"})},
        WriteCase{"OnlyEmptyAttachmentsMeansNoAttachments",
                  [](TPack& p) { p.GetAttachments().Add(std::make_unique<TDocument>()); },
                  Lines({"<envelope>", "  <header/>", "  <document/>", "</envelope>"})},
        WriteCase{"PoAndPoCodeAreSeparate",
                  [](TPack& p) {
                    auto& a = p.GetHeader().GetTo().GetPhysicalAddress();
                    a.po_code = "1000";
                    a.po = "Ljubljana";
                  },
                  Lines({"<envelope>", "  <header>", "    <to>", "      <physical-address>",
                         "        <po_code>1000</po_code>", "        <po>Ljubljana</po>",
                         "      </physical-address>", "    </to>", "  </header>", "  <document/>",
                         "</envelope>"})},
        WriteCase{
            "DocumentFieldsInOrder",
            [](TPack& p) {
              TDocument& d = p.GetDocument();
              d.raw_data = "r";
              d.location = "l";
              d.description = "de";
              d.file_name = "f";
              d.format = "fo";
              d.type = "t";
              d.external_id = "e";
            },
            Lines({"<envelope>", "  <header/>", "  <document>", "    <external_id>e</external_id>",
                   "    <type>t</type>", "    <format>fo</format>", "    <file_name>f</file_name>",
                   "    <description>de</description>", "    <location>l</location>",
                   "    <raw_data>r</raw_data>", "  </document>", "</envelope>"})},
        WriteCase{"MarkupIsEscaped", [](TPack& p) { p.GetHeader().subject = "a & <b>"; },
                  Lines({"<envelope>", "  <header>", "    <subject>a &amp; &lt;b&gt;</subject>",
                         "  </header>", "  <document/>", "</envelope>"})}),
    [](const testing::TestParamInfo<WriteCase>& c) { return c.param.name; });

// A pack with every field of the model set to a distinct value.
void FillEverything(TPack& p) {
  THeader& h = p.GetHeader();
  h.id = "ID-1";
  h.subject = "Ra\xE8un & <pla\x9Ailo>";  // windows-1250: Račun & <plašilo>
  h.status = "sent";
  for (TAddress* a : {&h.GetFrom(), &h.GetTo()}) {
    std::string tag = a == &h.from ? "f" : "t";
    a->e_address = tag + "@e";
    a->e_address1 = tag + "@e1";
    a->e_location = "C:SI1234567" + tag;
    auto& pa = a->GetPhysicalAddress();
    pa.name = tag + " name";
    pa.address = tag + " street 1";
    pa.po_code = "1000";
    pa.po = "Ljubljana";
    pa.country = "SI";
  }
  h.GetParams().Add(TParam("a", "1"));
  h.GetParams().Add(TParam("a", "2"));
  h.GetParams().Add(TParam("", "only value"));
  TDocument& d = p.GetDocument();
  d.external_id = "X1";
  d.type = "invoice";
  d.format = "pdf";
  d.file_name = "main.pdf";
  d.description = "main";
  d.location = "loc";
  d.raw_data = " raw ";
  TDocument& a = p.GetAttachments().Add(std::make_unique<TDocument>());
  a.format = "txt";
  a.file_name = "a.txt";
}

void ExpectSameModel(TPack& a, TPack& b) {
  THeader &ha = a.GetHeader(), &hb = b.GetHeader();
  EXPECT_EQ(ha.id, hb.id);
  EXPECT_EQ(ha.subject, hb.subject);
  EXPECT_EQ(ha.status, hb.status);
  for (auto [x, y] : {std::pair{&ha.GetFrom(), &hb.GetFrom()}, {&ha.GetTo(), &hb.GetTo()}}) {
    EXPECT_EQ(x->e_address, y->e_address);
    EXPECT_EQ(x->e_address1, y->e_address1);
    EXPECT_EQ(x->e_location, y->e_location);
    auto &px = x->GetPhysicalAddress(), &py = y->GetPhysicalAddress();
    EXPECT_EQ(px.name, py.name);
    EXPECT_EQ(px.address, py.address);
    EXPECT_EQ(px.po_code, py.po_code);
    EXPECT_EQ(px.po, py.po);
    EXPECT_EQ(px.country, py.country);
  }
  ASSERT_EQ(ha.GetParams().Count(), hb.GetParams().Count());
  for (size_t i = 0; i < ha.GetParams().Count(); ++i) {
    EXPECT_EQ(ha.GetParams().Items(i).Name, hb.GetParams().Items(i).Name);
    EXPECT_EQ(ha.GetParams().Items(i).Value, hb.GetParams().Items(i).Value);
  }
  auto same = [](const TDocument& x, const TDocument& y) {
    EXPECT_EQ(x.external_id, y.external_id);
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.format, y.format);
    EXPECT_EQ(x.file_name, y.file_name);
    EXPECT_EQ(x.description, y.description);
    EXPECT_EQ(x.location, y.location);
    EXPECT_EQ(x.raw_data, y.raw_data);
  };
  same(a.GetDocument(), b.GetDocument());
  ASSERT_EQ(a.GetAttachments().Count(), b.GetAttachments().Count());
  for (size_t i = 0; i < a.GetAttachments().Count(); ++i) {
    same(a.GetAttachments().Items(i), b.GetAttachments().Items(i));
  }
}

TEST(Envelope, WriteThenReadGivesEveryField) {
  TPack written;
  FillEverything(written);
  TPack read;
  read.ParseEnvelope(written.BuildEnvelopeXml());
  ExpectSameModel(written, read);
  EXPECT_TRUE(read.GetHeader().GetTo().e_address1 == "t@e1");
}

TEST(Envelope, EmptyFieldsStayEmptyAfterRoundTrip) {
  TPack written;
  written.GetHeader().subject = "only";
  TPack read;
  read.ParseEnvelope(written.BuildEnvelopeXml());
  EXPECT_EQ(read.GetHeader().subject, "only");
  EXPECT_EQ(read.GetHeader().id, "");
  EXPECT_EQ(read.GetHeader().from.e_address, "");
  EXPECT_EQ(read.GetHeader().GetParams().Count(), 0u);
  EXPECT_EQ(read.GetAttachments().Count(), 0u);
}

struct ReadCase {
  const char* name;
  std::string xml;
  std::function<void(TPack&)> check;
};

class EnvelopeRead : public testing::TestWithParam<ReadCase> {};

TEST_P(EnvelopeRead, ReadsAsExpected) {
  TPack pack;
  pack.GetHeader().id = "before";
  pack.GetHeader().GetFrom().e_address = "kept";
  pack.GetAttachments().Add(std::make_unique<TDocument>()).file_name = "earlier.txt";
  pack.ParseEnvelope(GetParam().xml);
  GetParam().check(pack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeRead,
    testing::Values(
        ReadCase{"OtherRootCaseReadsNothing", "<Envelope><header><id>x</id></header></Envelope>",
                 [](TPack& p) { EXPECT_EQ(p.GetHeader().id, "before"); }},
        ReadCase{"EmptyTextReadsNothing", "",
                 [](TPack& p) { EXPECT_EQ(p.GetHeader().id, "before"); }},
        ReadCase{"MissingChildOverwritesAbsentParentKeeps", "<envelope><header/></envelope>",
                 [](TPack& p) {
                   EXPECT_EQ(p.GetHeader().id, "");
                   EXPECT_EQ(p.GetHeader().GetFrom().e_address, "kept");
                 }},
        ReadCase{"PresentParentOverwritesItsFields",
                 "<envelope><header><from><e_location>C:SI1</e_location></from></header>"
                 "</envelope>",
                 [](TPack& p) {
                   EXPECT_EQ(p.GetHeader().GetFrom().e_address, "");
                   EXPECT_EQ(p.GetHeader().GetFrom().e_location, "C:SI1");
                 }},
        ReadCase{"ParamsOfAnyNameAndEmptyParam",
                 "<envelope><header><params><param/><p Name=\"a\" Value=\"1\"/>"
                 "<!-- note --><x Name=\"a\" Value=\"2\"/></params></header></envelope>",
                 [](TPack& p) {
                   TParams& ps = p.GetHeader().GetParams();
                   ASSERT_EQ(ps.Count(), 3u);
                   EXPECT_EQ(ps.Items(0).Name, "");
                   EXPECT_EQ(ps.Items(0).Value, "");
                   EXPECT_EQ(ps.Items(1).Value, "1");
                   EXPECT_EQ(ps.Items(2).Name, "a");
                   EXPECT_EQ(ps.Items(2).Value, "2");
                 }},
        ReadCase{"AttachmentsAppendAfterExisting",
                 "<envelope><attachments><document><file_name>b.pdf</file_name></document>"
                 "</attachments></envelope>",
                 [](TPack& p) {
                   ASSERT_EQ(p.GetAttachments().Count(), 2u);
                   EXPECT_EQ(p.GetAttachments().Items(0).file_name, "earlier.txt");
                   EXPECT_EQ(p.GetAttachments().Items(1).file_name, "b.pdf");
                 }},
        ReadCase{"OnlyFirstChildOfANameAndAnyOrder",
                 "<envelope><document><format>a</format><format>b</format>"
                 "<file_name> f </file_name></document></envelope>",
                 [](TPack& p) {
                   EXPECT_EQ(p.GetDocument().format, "a");
                   EXPECT_EQ(p.GetDocument().file_name, " f ");
                 }},
        ReadCase{"BytesAfterZeroAreIgnored",
                 std::string("<envelope><header><id>z</id></header></envelope>\0<junk", 54),
                 [](TPack& p) { EXPECT_EQ(p.GetHeader().id, "z"); }},
        ReadCase{"Windows1250Declared",
                 "<?xml version=\"1.0\" encoding=\"windows-1250\"?>"
                 "<envelope><header><subject>\xC8\x8A\x8E \xE8\x9A\x9E</subject></header>"
                 "</envelope>",
                 [](TPack& p) { EXPECT_EQ(p.GetHeader().subject, "\xC8\x8A\x8E \xE8\x9A\x9E"); }},
        ReadCase{"Utf8WithByteOrderMark",
                 "\xEF\xBB\xBF<envelope><header><subject>\xC4\x8D</subject></header></envelope>",
                 [](TPack& p) { EXPECT_EQ(p.GetHeader().subject, "\xE8"); }}),
    [](const testing::TestParamInfo<ReadCase>& c) { return c.param.name; });

TEST(Envelope, ElementWithChildElementShowsMessageAndReadsEmpty) {
  test::MessageCapture messages;
  TPack pack;
  pack.ParseEnvelope(
      "<envelope><header><id>1</id><subject><b>bold</b></subject><status>s</status></header>"
      "</envelope>");
  EXPECT_EQ(pack.GetHeader().subject, "");
  EXPECT_EQ(pack.GetHeader().status, "s");
  EXPECT_EQ(messages.messages,
            std::vector<std::string>{"Element does not contain a single text node"});
}

TEST(Envelope, MalformedTextFailsWithParserMessageAndReadsNothing) {
  TPack pack;
  pack.GetHeader().id = "before";
  const test::Failure failure = test::FailureOf([&] {
    pack.ParseEnvelope("<envelope>\n<header><id>x</id></header>\n<document></envelope>");
  });
  EXPECT_EQ(failure.kind, "EDOMParseError");
  EXPECT_NE(failure.text.find("Line: 3"), std::string::npos) << failure;
  EXPECT_EQ(pack.GetHeader().id, "before");
}

TEST(Envelope, SixteenBitTextIsCutAtFirstZeroAndFails) {
  std::string utf16("\xFF\xFE<\0e\0n\0v\0>\0", 12);
  TPack pack;
  EXPECT_THROW(pack.ParseEnvelope(utf16), EDOMParseError);
}

// Hostile envelopes: nothing outside the text is read, and the parse ends cleanly.
TEST(Envelope, EntitiesNeverReadFilesOrExpand) {
  test::TempDir dir;
  const auto secret = dir / "secret.txt";
  test::WriteFile(secret, "TOP-SECRET");
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE envelope [<!ENTITY s SYSTEM \"file://" + secret.string() +
      "\">]><envelope><header><id>&s;</id></header></envelope>";
  const std::string externalDtd = "<?xml version=\"1.0\"?><!DOCTYPE envelope SYSTEM \"file://" +
                                  secret.string() +
                                  "\"><envelope><header><id>plain</id></header></envelope>";
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE envelope [<!ENTITY l0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><envelope><header><id>&l9;</id></header></envelope>";

  for (const std::string& text : {external, externalDtd, laughs}) {
    test::MessageCapture messages;
    TPack pack;
    try {
      pack.ParseEnvelope(text);
    } catch (const EDOMParseError&) {
    }
    const std::string id = pack.GetHeader().id;
    EXPECT_EQ(id.find("TOP-SECRET"), std::string::npos);
    EXPECT_LT(id.size(), 100u);
    for (const auto& m : messages.messages) EXPECT_EQ(m.find("TOP-SECRET"), std::string::npos);
  }
}

}  // namespace
}  // namespace eolvestra
