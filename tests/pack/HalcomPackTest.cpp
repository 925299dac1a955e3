#include <gtest/gtest.h>

#include "common/Failure.h"
#include "common/MessageCapture.h"
#include "common/SystemTexts.h"
#include "pack/PackTestSupport.h"
#include "pack/UHalcomPack.h"
#include "platform/base/Errors.h"

namespace eolvestra {
namespace {

using test::PackWith;

using test::MessageCapture;
using Names = std::vector<std::string>;

std::string Envelope(const std::string& inner) {
  return "<?xml version=\"1.0\"?><envelope>" + inner + "</envelope>";
}

// A plain envelope with every element set.
const std::string kFull = Envelope(
    "<send_data>"
    "<issuer_id><tax_id>12345678</tax_id><account_id>ia</account_id>"
    "<issuer_name>Issuer d.o.o.</issuer_name><issuer_address>Street 1</issuer_address>"
    "<issuer_city>Ljubljana</issuer_city><email_id>i@x</email_id>"
    "<organization_unit>OU</organization_unit></issuer_id>"
    "<recipient_id><tax_id>87654321</tax_id><account_id>ra</account_id>"
    "<recipient_name>Recipient</recipient_name><recipient_address>Road 2</recipient_address>"
    "<recipient_city>Maribor</recipient_city><email_id>r@x</email_id>"
    "<msisdn>386</msisdn></recipient_id>"
    "<send_type>st</send_type><route_type>rt</route_type></send_data>"
    "<doc_data><external_doc_id>EXT</external_doc_id><doc_id>D1</doc_id>"
    "<doc_date>2024-01-02</doc_date><doc_time>10:11</doc_time><doc_type>INV</doc_type></doc_data>"
    "<payment_data><payment_method>pm</payment_method><issuer_account>SI56</issuer_account>"
    "<issuer_name>pin</issuer_name><issuer_address>pia</issuer_address>"
    "<issuer_city>pic</issuer_city><recipient_name>prn</recipient_name>"
    "<recipient_address>pra</recipient_address><recipient_city>prc</recipient_city>"
    "<due_date>2024-02-01</due_date><ammount>100.00</ammount><currency>EUR</currency>"
    "<details1>d1</details1><details2>d2</details2><details3>d3</details3>"
    "<details4>d4</details4><reference>SI00 1</reference>"
    "<statistical_code>sc</statistical_code></payment_data>"
    "<attachments>"
    "<attachment><filename>a.pdf</filename><location>la</location><type>pdf</type>"
    "<description>first</description></attachment>"
    "<attachment><filename>b.xml</filename><location>lb</location><type>xml</type>"
    "<description>main</description></attachment>"
    "</attachments>");

// Mode "0" with the contents in an archive holding the two attachments.
void LoadFull(THalcomPack& pack, const std::string& text = kFull) {
  std::string archive = PackWith({{"envelope.xml", text}, {"a.pdf", "PDF"}, {"b.xml", "<x/>"}});
  TZipReader entries(archive);
  pack.LoadHalcomEnvelope("0", text, "", "", "", &entries);
}

TEST(HalcomPack, ReadsEveryElementIntoTheModel) {
  THalcomPack pack;
  LoadFull(pack);
  THeader& h = pack.GetHeader();
  EXPECT_EQ(h.GetFrom().e_location, "C:SI12345678");
  EXPECT_EQ(h.GetFrom().GetPhysicalAddress().name, "Issuer d.o.o.");
  EXPECT_EQ(h.GetFrom().GetPhysicalAddress().address, "Street 1");
  EXPECT_EQ(h.GetTo().e_location, "C:SI87654321");
  EXPECT_EQ(h.GetTo().GetPhysicalAddress().address, "Road 2");
  const std::pair<const char*, const char*> params[] = {{"ii_issuer_city", "Ljubljana"},
                                                        {"ii_account_id", "ia"},
                                                        {"ii_email_id", "i@x"},
                                                        {"ii_organization_unit", "OU"},
                                                        {"ri_recipient_city", "Maribor"},
                                                        {"ri_account_id", "ra"},
                                                        {"ri_email_id", "r@x"},
                                                        {"ri_msisdn", "386"},
                                                        {"sd_send_type", "st"},
                                                        {"sd_route_type", "rt"},
                                                        {"dd_doc_id", "D1"},
                                                        {"dd_doc_date", "2024-01-02"},
                                                        {"dd_doc_time", "10:11"},
                                                        {"dd_doc_type", "INV"},
                                                        {"pd_payment_method", "pm"},
                                                        {"pd_issuer_account", "SI56"},
                                                        {"pd_issuer_name", "pin"},
                                                        {"pd_issuer_address", "pia"},
                                                        {"pd_issuer_city", "pic"},
                                                        {"pd_recipient_name", "prn"},
                                                        {"pd_recipient_address", "pra"},
                                                        {"pd_recipient_city", "prc"},
                                                        {"pd_due_date", "2024-02-01"},
                                                        {"pd_ammount", "100.00"},
                                                        {"pd_currency", "EUR"},
                                                        {"pd_details1", "d1"},
                                                        {"pd_details2", "d2"},
                                                        {"pd_details3", "d3"},
                                                        {"pd_details4", "d4"},
                                                        {"pd_reference", "SI00 1"},
                                                        {"pd_statistical_code", "sc"}};
  for (auto [name, value] : params) EXPECT_EQ(pack.GetParamValue(name), value) << name;
  EXPECT_EQ(h.GetParams().Count(), std::size(params));

  TDocument& main = pack.GetDocument();
  EXPECT_EQ(main.file_name, "b.xml");
  EXPECT_EQ(main.external_id, "EXT");
  EXPECT_EQ(main.format, "xml");
  EXPECT_EQ(main.location, "lb");
  EXPECT_EQ(main.description, "main");
  EXPECT_EQ(main.GetContent(), "<x/>");
  ASSERT_EQ(pack.GetAttachments().Count(), 1u);
  EXPECT_EQ(pack.GetAttachments().Items(0).file_name, "a.pdf");
  EXPECT_EQ(pack.GetAttachments().Items(0).GetContent(), "PDF");
}

TEST(HalcomPack, TaxNumbersAndPrefixes) {
  struct Case {
    std::string taxId;  // element text; "-" for no element
    std::string prefix;
    std::string eLocation;
    std::string written;  // tax_id written back; empty for none
  } cases[] = {
      {"12345678", "", "C:SI12345678", "12345678"},
      {"12345678", "HR", "C:HR12345678", "12345678"},
      {"1234567890", "", "C:SI1234567890", "12345678"},
      {"12345678", "ABC", "C:ABC12345678", "C1234567"},
      {"", "", "C:SI", ""},
      {"-", "", "", ""},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    std::string taxElement = c.taxId == "-" ? "" : "<tax_id>" + c.taxId + "</tax_id>";
    test::WriteFile(dir / "env.xml",
                    Envelope("<send_data><issuer_id>" + taxElement + "</issuer_id></send_data>"));
    THalcomPack pack;
    pack.LoadHalcomEnvelope("1", (dir / "env.xml").string(), "", c.prefix, "");
    EXPECT_EQ(pack.GetHeader().GetFrom().e_location, c.eLocation) << c.taxId << c.prefix;
    std::string xml = pack.BuildHalcomEnvelopeXml();
    std::string expected =
        c.written.empty() ? "<issuer_id/>" : "<tax_id>" + c.written + "</tax_id>";
    EXPECT_NE(xml.find(expected), std::string::npos) << xml;
  }
}

TEST(HalcomPack, MainDocumentChoice) {
  struct Case {
    const char* what;
    std::string types[3];
    std::string mainFile;
    Names attachments;
  } cases[] = {
      {"lower-case xml is main", {"pdf", "xml", "txt"}, "f1", {"f0", "f2"}},
      {"upper-case XML does not count", {"pdf", "XML", "txt"}, "f0", {"f1", "f2"}},
      {"no xml: first is main", {"pdf", "txt", "doc"}, "f0", {"f1", "f2"}},
      {"several xml: first one is main, others kept", {"xml", "pdf", "xml"}, "f0", {"f1", "f2"}},
  };
  for (const Case& c : cases) {
    std::string items;
    for (int i = 0; i < 3; ++i) {
      items += "<attachment><filename>f" + std::to_string(i) + "</filename><type>" + c.types[i] +
               "</type></attachment><!-- not an entry -->";
    }
    std::string archive =
        PackWith({{"envelope.xml", Envelope("<attachments>" + items + "</attachments>")},
                  {"f0", "0"},
                  {"f1", "1"},
                  {"f2", "2"}});
    MessageCapture messages;
    THalcomPack pack;
    pack.ReadHalcomPack(archive);
    EXPECT_TRUE(messages.messages.empty()) << c.what;
    EXPECT_EQ(pack.GetDocument().file_name, c.mainFile) << c.what;
    EXPECT_EQ(pack.GetDocument().GetContent(), c.mainFile.substr(1)) << c.what;
    Names got;
    for (size_t i = 0; i < pack.GetAttachments().Count(); ++i) {
      got.push_back(pack.GetAttachments().Items(i).file_name);
    }
    EXPECT_EQ(got, c.attachments) << c.what;
  }
}

TEST(HalcomPack, OtherRootReadsNothingAndWritesAllContainers) {
  THalcomPack pack;
  pack.LoadHalcomEnvelope("0", "<Envelope><send_data/></Envelope>", "", "", "");
  EXPECT_EQ(pack.GetHeader().GetParams().Count(), 0u);
  EXPECT_EQ(pack.BuildHalcomEnvelopeXml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<envelope>\r\n"
            "  <send_data>\r\n"
            "    <issuer_id/>\r\n"
            "    <recipient_id/>\r\n"
            "  </send_data>\r\n"
            "  <doc_data/>\r\n"
            "  <payment_data/>\r\n"
            "  <attachments>\r\n"
            "    <attachment/>\r\n"
            "  </attachments>\r\n"
            "</envelope>\r\n");
}

TEST(HalcomPack, EmptyElementAddsNoParameterAndIsNotWritten) {
  THalcomPack pack;
  pack.LoadHalcomEnvelope(
      "0", Envelope("<payment_data><currency></currency><ammount>5</ammount></payment_data>"), "",
      "", "");
  EXPECT_EQ(pack.GetHeader().GetParams().Count(), 1u);
  std::string xml = pack.BuildHalcomEnvelopeXml();
  EXPECT_EQ(xml.find("currency"), std::string::npos);
  EXPECT_NE(xml.find("<ammount>5</ammount>"), std::string::npos);
}

TEST(HalcomPack, ModeOneReadsFilesBesideTheEnvelopeAndKeepsGuid) {
  test::TempDir dir;
  test::WriteFile(dir / "env.xml", kFull);
  test::WriteFile(dir / "a.pdf", "disk pdf");
  test::WriteFile(dir / "b.xml", "disk xml");
  THalcomPack pack;
  pack.LoadHalcomEnvelope("1", (dir / "env.xml").string(), "GUID-1", "", "");
  EXPECT_EQ(pack.GetHeader().GetParams().Items(0).Name, "quilbex_guid");
  EXPECT_EQ(pack.GetHeader().GetParams().Items(0).Value, "GUID-1");
  EXPECT_EQ(pack.GetDocument().GetContent(), "disk xml");
  EXPECT_EQ(pack.GetAttachments().Items(0).GetContent(), "disk pdf");

  THalcomPack noGuid;
  noGuid.LoadHalcomEnvelope("1", (dir / "env.xml").string(), "", "", "");
  EXPECT_EQ(noGuid.GetParamValue("quilbex_guid"), "");
}

TEST(HalcomPack, ModeOneFailuresPropagateAndKeepWhatWasRead) {
  test::TempDir dir;
  test::WriteFile(dir / "env.xml", kFull);
  test::WriteFile(dir / "a.pdf", "disk pdf");
  THalcomPack pack;
  EXPECT_THROW(pack.LoadHalcomEnvelope("1", (dir / "nothere.xml").string(), "", "", ""),
               EFileError);
  EXPECT_EQ(test::FailureOf(
                [&] { pack.LoadHalcomEnvelope("1", (dir / "env.xml").string(), "", "", ""); }),
            (test::Failure{"EFileError", "Cannot open file \"" + (dir / "b.xml").string() + "\". " +
                                             test::FileNotFoundText()}));
  EXPECT_EQ(pack.GetParamValue("pd_ammount"), "100.00");
  EXPECT_EQ(pack.GetAttachments().Count(), 1u);
  EXPECT_THROW(pack.LoadHalcomEnvelope("0", "<envelope>", "", "", ""), EDOMParseError);
  // An envelope given by a relative path: the missing file is named where it was looked for.
  test::InFolder in(dir.path());
  THalcomPack relative;
  EXPECT_EQ(test::FailureOf([&] { relative.LoadHalcomEnvelope("1", "env.xml", "", "", ""); }),
            (test::Failure{"EFileError", "Cannot open file \"" + (dir / "b.xml").string() + "\". " +
                                             test::FileNotFoundText()}));
}

TEST(HalcomPack, ReadFailuresAreShown) {
  struct Case {
    const char* what;
    std::string archive;
    std::string message;
  } cases[] = {
      {"not a zip", std::string("nope"), "Not a zip archive - Native error: 00017"},
      {"no envelope", PackWith({{"a.pdf", "x"}}),
       "File \"envelope.xml\" not found - Native error: 00015"},
      {"missing entry", PackWith({{"envelope.xml", kFull}, {"a.pdf", "PDF"}}),
       "File \"b.xml\" not found - Native error: 00015"},
  };
  for (Case& c : cases) {
    MessageCapture messages;
    THalcomPack pack;
    pack.ReadHalcomPack(c.archive);
    EXPECT_EQ(messages.messages, Names{c.message}) << c.what;
  }
}

TEST(HalcomPack, WriteThenReadGivesTheSamePack) {
  test::TempDir dir;
  test::WriteFile(dir / "env.xml", kFull);
  test::WriteFile(dir / "a.pdf", "disk pdf");
  test::WriteFile(dir / "b.xml", "disk xml");
  THalcomPack first;
  first.LoadHalcomEnvelope("1", (dir / "env.xml").string(), "GUID", "", "");
  auto archive = first.WriteHalcomPack();
  zip::Archive reader{std::string_view(archive)};
  EXPECT_EQ(reader.Names(), (Names{"envelope.xml", "b.xml", "a.pdf"}));

  MessageCapture messages;
  THalcomPack second;
  second.ReadHalcomPack(archive);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(second.BuildHalcomEnvelopeXml(), first.BuildHalcomEnvelopeXml());
  EXPECT_EQ(second.GetParamValue("quilbex_guid"), "");
  EXPECT_EQ(second.GetHeader().GetParams().Count() + 1, first.GetHeader().GetParams().Count());
  EXPECT_EQ(second.GetDocument().GetContent(), "disk xml");
  EXPECT_EQ(second.GetAttachments().Items(0).GetContent(), "disk pdf");
  EXPECT_EQ(second.GetHeader().GetFrom().e_location, "C:SI12345678");
}

TEST(HalcomPack, WrittenElementsInOrder) {
  THalcomPack pack;
  LoadFull(pack);
  std::string xml = pack.BuildHalcomEnvelopeXml();
  const char* order[] = {"<send_data>",
                         "<issuer_id>",
                         "<tax_id>12345678",
                         "<account_id>ia",
                         "<issuer_name>Issuer",
                         "<issuer_address>",
                         "<issuer_city>",
                         "<email_id>i@x",
                         "<organization_unit>",
                         "<recipient_id>",
                         "<tax_id>87654321",
                         "<account_id>ra",
                         "<recipient_name>",
                         "<recipient_address>",
                         "<recipient_city>",
                         "<email_id>r@x",
                         "<msisdn>",
                         "<send_type>",
                         "<route_type>",
                         "<doc_data>",
                         "<external_doc_id>EXT",
                         "<doc_id>",
                         "<doc_date>",
                         "<doc_time>",
                         "<doc_type>",
                         "<payment_data>",
                         "<payment_method>",
                         "<issuer_account>",
                         "<issuer_name>pin",
                         "<issuer_address>pia",
                         "<issuer_city>pic",
                         "<recipient_name>prn",
                         "<recipient_address>pra",
                         "<recipient_city>prc",
                         "<due_date>",
                         "<ammount>100.00",
                         "<currency>",
                         "<details1>",
                         "<details2>",
                         "<details3>",
                         "<details4>",
                         "<reference>",
                         "<statistical_code>",
                         "<attachments>",
                         "<filename>b.xml",
                         "<location>lb",
                         "<type>xml",
                         "<description>main",
                         "<filename>a.pdf",
                         "<location>la",
                         "<type>pdf",
                         "<description>first"};
  size_t at = 0;
  for (const char* piece : order) {
    size_t next = xml.find(piece, at);
    ASSERT_NE(next, std::string::npos) << piece << " after " << at << "\n" << xml;
    at = next;
  }
}

// --- Icl -------------------------------------------------------------------------------

TEST(HalcomIcl, EmptyPackHasAllContainers) {
  THalcomPack pack;
  EXPECT_EQ(pack.BuildHalcomIclEnvelopeXml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<package>\r\n"
            "  <envelope>\r\n"
            "    <sender>\r\n"
            "      <sender_eddress/>\r\n"
            "    </sender>\r\n"
            "    <receiver>\r\n"
            "      <receiver_eddress/>\r\n"
            "    </receiver>\r\n"
            "    <doc_data/>\r\n"
            "    <payment_data>\r\n"
            "      <creditor/>\r\n"
            "      <debtor/>\r\n"
            "      <remittance_information/>\r\n"
            "    </payment_data>\r\n"
            "    <attachments>\r\n"
            "      <attachment/>\r\n"
            "    </attachments>\r\n"
            "  </envelope>\r\n"
            "</package>\r\n");
}

TEST(HalcomIcl, FullPackInOrderWithoutLocation) {
  THalcomPack pack;
  LoadFull(pack);
  std::string xml = pack.BuildHalcomIclEnvelopeXml();
  const char* order[] = {"<package>",
                         "<envelope>",
                         "<sender>",
                         "<name>Issuer d.o.o.</name>",
                         "<address>Street 1</address>\r\n      <address>Ljubljana</address>",
                         "<sender_identifier>12345678</sender_identifier>",
                         "<sender_eddress>",
                         "<sender_mailbox>ia</sender_mailbox>",
                         "<receiver>",
                         "<name>Recipient</name>",
                         "<address>Road 2</address>\r\n      <address>Maribor</address>",
                         "<receiver_identifier>87654321</receiver_identifier>",
                         "<receiver_mailbox>ra</receiver_mailbox>",
                         "<doc_data>",
                         "<doc_type>INV</doc_type>",
                         "<doc_id>D1</doc_id>",
                         "<external_doc_id>EXT</external_doc_id>",
                         "<payment_data>",
                         "<payment_method>pm</payment_method>",
                         "<creditor>",
                         "<name>pin</name>",
                         "<address>pia</address>\r\n        <address>pic</address>",
                         "<creditor_account>SI56</creditor_account>",
                         "<debtor>",
                         "<name>prn</name>",
                         "<address>pra</address>\r\n        <address>prc</address>",
                         "<requested_execution_date>2024-02-01</requested_execution_date>",
                         "<amount>100.00</amount>",
                         "<currency>EUR</currency>",
                         "<remittance_information>",
                         "<creditor_structured_reference>SI00 1</creditor_structured_reference>",
                         "<attachments>",
                         "<filename>b.xml</filename>",
                         "<type>xml</type>",
                         "<description>main</description>",
                         "<filename>a.pdf</filename>"};
  size_t at = 0;
  for (const char* piece : order) {
    size_t next = xml.find(piece, at);
    ASSERT_NE(next, std::string::npos) << piece << "\n" << xml;
    at = next;
  }
  for (const char* absent : {"location", "ammount", "due_date", "email", "details", "msisdn",
                             "<timestamp>", "<country>", "<debtor_account>", "<count>"}) {
    EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
  }
}

TEST(HalcomIcl, OnlyCityGivesOneAddress) {
  THalcomPack pack;
  pack.LoadHalcomEnvelope(
      "0",
      Envelope("<send_data><issuer_id><issuer_city>Celje</issuer_city></issuer_id></send_data>"),
      "", "", "");
  std::string xml = pack.BuildHalcomIclEnvelopeXml();
  EXPECT_NE(xml.find("<sender>\r\n      <address>Celje</address>\r\n      <sender_eddress/>"),
            std::string::npos)
      << xml;
}

TEST(HalcomIcl, PackHoldsIclEnvelopeAndEntries) {
  THalcomPack pack;
  LoadFull(pack);
  auto archive = pack.WriteHalcomIclPack();
  zip::Archive reader{std::string_view(archive)};
  EXPECT_EQ(reader.Names(), (Names{"envelope.xml", "b.xml", "a.pdf"}));
  EXPECT_EQ(ExtractEntryText("envelope.xml", archive), pack.BuildHalcomIclEnvelopeXml());
  EXPECT_EQ(ExtractEntryText("a.pdf", archive), "PDF");
}

// Halcom file names come from hosts of every kind; no entry name of either layout keeps a folder.
TEST(HalcomPack, EntryNamesNeverCarryAFolder) {
  THalcomPack pack;
  pack.GetDocument().file_name = "sub/s.xml";
  pack.GetAttachments().Add(std::make_unique<TDocument>()).file_name = "/srv/out/abs.pdf";
  pack.GetAttachments().Add(std::make_unique<TDocument>()).file_name = "..\\up.pdf";
  for (auto write : {&THalcomPack::WriteHalcomPack, &THalcomPack::WriteHalcomIclPack}) {
    auto archive = (pack.*write)();
    zip::Archive reader{std::string_view(archive)};
    EXPECT_EQ(reader.Names(), (Names{"envelope.xml", "s.xml", "abs.pdf", "up.pdf"}));
  }
}

// Both layouts write each file under its own entry: a later file whose name an earlier one
// has (ignoring case) takes a free name, which its envelope records. The plain layout, the
// one the library reads, gives every file back.
TEST(HalcomPack, FilesOfTheSameNameGetAnEntryEach) {
  const Names given = {"a.pdf", "DOC.XML", "out/A.PDF"};
  for (auto write : {&THalcomPack::WriteHalcomPack, &THalcomPack::WriteHalcomIclPack}) {
    THalcomPack pack;
    pack.GetDocument().file_name = "Doc.xml";
    pack.GetDocument().format = "xml";
    pack.GetDocument().Content = "main";
    for (const std::string& name : given) {
      TDocument& attachment = pack.GetAttachments().Add(std::make_unique<TDocument>());
      attachment.file_name = name;
      attachment.format = "pdf";
      attachment.Content = "bytes of " + name;
    }
    MessageCapture shown;
    const std::string archive = (pack.*write)();
    zip::Archive reader{std::string_view(archive)};
    EXPECT_EQ(reader.Names(), (Names{"envelope.xml", "Doc.xml", "a.pdf", "DOC-1.XML", "A-1.PDF"}));
    EXPECT_EQ(shown.messages,
              (Names{"The file \"DOC.XML\" is stored in the pack as \"DOC-1.XML\": its name is "
                     "taken by an earlier file in the pack",
                     "The file \"out/A.PDF\" is stored in the pack as \"A-1.PDF\": its name is "
                     "taken by an earlier file in the pack"}));
    const std::string envelope = ExtractEntryText("envelope.xml", archive);
    for (const char* name : {"DOC-1.XML", "A-1.PDF"}) {
      EXPECT_NE(envelope.find("<filename>" + std::string(name) + "</filename>"), std::string::npos)
          << name << "\n"
          << envelope;
    }
    if (write != &THalcomPack::WriteHalcomPack) continue;

    shown.messages.clear();
    THalcomPack read;
    read.ReadHalcomPack(archive);
    EXPECT_TRUE(shown.messages.empty()) << shown.messages[0];
    EXPECT_EQ(read.GetDocument().Content, "main");
    ASSERT_EQ(read.GetAttachments().Count(), given.size());
    for (size_t i = 0; i < given.size(); ++i) {
      EXPECT_EQ(read.GetAttachments().Items(i).Content, "bytes of " + given[i]) << i;
    }
  }
}

}  // namespace
}  // namespace eolvestra
