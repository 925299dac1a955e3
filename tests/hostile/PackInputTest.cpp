// Zips and envelopes from outside partners: each fails with a clear message or reads as
// documented, never reads a file the pack does not name, never writes one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/MessageCapture.h"
#include "common/TempDir.h"
#include "hostile/HostileSupport.h"
#include "pack/UHalcomPack.h"
#include "pack/UPack.h"
#include "platform/base/Errors.h"

namespace eolvestra::test {
namespace {

namespace fs = std::filesystem;

const std::string kEnvelope =
    "<?xml version=\"1.0\"?><envelope><header><id>ID-7</id><subject>S</subject></header>"
    "<document><file_name>doc.xml</file_name></document><attachments><document>"
    "<file_name>a.pdf</file_name></document></attachments></envelope>";

std::string GoodPack() {
  return ZipOf({{"envelope.xml", kEnvelope}, {"doc.xml", "<d/>"}, {"a.pdf", "PDF"}});
}

// A pack whose entries are stored, so declared sizes can be patched with the data in place.
std::string PatchedSize(std::uint32_t size) {
  std::string zip = GoodPack();
  // The envelope is the first entry; its sizes sit at fixed offsets of both headers.
  std::size_t local = zip.find("PK\x03\x04");
  std::size_t central = zip.find("PK\x01\x02");
  for (int i = 0; i < 4; ++i) {
    zip[local + 22 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    zip[central + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return zip;
}

struct ZipCase {
  const char* name;
  std::string octets;
  const char* message;  // a part of the one message shown
};

TEST(HostilePack, BrokenZipsShowOneMessageAndReadNothing) {
  const std::string good = GoodPack();
  const ZipCase cases[] = {
      {"empty stream", "", "Native error"},
      {"truncated in the middle", good.substr(0, good.size() / 2), "Native error"},
      {"truncated before the end record", good.substr(0, good.size() - 10), "Native error"},
      {"random octets", RandomOctets(4096, 1), "Native error"},
      {"zip signature then random", "PK\x03\x04" + RandomOctets(4096, 2), "Native error"},
      {"end record only", ZipOf({}), "Native error"},
      {"declared size too large", PatchedSize(100000), "envelope.xml"},
      {"declared size too small", PatchedSize(5), "envelope.xml"},
      {"declared size zero", PatchedSize(0), "envelope.xml"},
  };
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture shown;
    std::string stream(c.octets);
    TPack pack;
    pack.ReadPack(stream);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_NE(shown.messages[0].find(c.message), std::string::npos) << shown.messages[0];
    EXPECT_EQ(pack.GetHeader().id, "");
    EXPECT_EQ(pack.GetDocument().GetContent().size(), 0u);
    EXPECT_EQ(stream, c.octets) << "the caller's stream was changed";

    MessageCapture shownHalcom;
    THalcomPack halcom;
    halcom.ReadHalcomPack(stream);
    EXPECT_EQ(shownHalcom.messages.size(), 1u);
    EXPECT_EQ(halcom.GetAttachments().Count(), 0u);
  }
}

TEST(HostilePack, ContentEntryOfWrongDeclaredSizeIsNotTakenAsRead) {
  // The document entry declares more than it holds: a message names it, and the envelope
  // fields read before it stay.
  std::string zip = ZipOf({{"doc.xml", "<d/>"}, {"envelope.xml", kEnvelope}, {"a.pdf", "PDF"}});
  std::size_t local = zip.find("PK\x03\x04");
  std::size_t central = zip.find("PK\x01\x02");
  zip[local + 22] = zip[central + 24] = 40;
  MessageCapture shown;
  std::string stream(zip);
  TPack pack;
  pack.ReadPack(stream);
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_NE(shown.messages[0].find("doc.xml"), std::string::npos) << shown.messages[0];
  EXPECT_EQ(pack.GetHeader().id, "ID-7");
  EXPECT_NE(pack.GetDocument().GetContent(), std::string("<d/>") + std::string(36, '\0'));
}

// An entry of 1 GiB of zeros in a zip of about 1 MB. The pack holds contents in memory, so
// the entry is read whole, up to exactly its declared size and no further.
TEST(HostilePack, GigabyteOfZerosReadsToItsDeclaredSize) {
  MessageCapture shown;
  std::string stream(ReadFile(DataFile("zeros_1gib.zip")));
  ASSERT_LT(stream.size(), 2u << 20);
  TPack pack;
  pack.ReadPack(stream);
  EXPECT_TRUE(shown.messages.empty()) << shown.messages[0];
  const std::string& content = pack.GetDocument().GetContent();
  ASSERT_EQ(content.size(), std::size_t{1} << 30);
  // Reading one byte past the end to check the size must not double what the entry holds.
  EXPECT_LE(content.capacity(), content.size() + content.size() / 8);
  const std::string zeros(1 << 20, '\0');
  for (std::size_t at = 0; at < content.size(); at += zeros.size()) {
    ASSERT_EQ(std::memcmp(content.data() + at, zeros.data(), zeros.size()), 0) << at;
  }
}

// Everything under a folder: relative paths and their octets.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out.insert(fs::relative(entry.path(), root).string() +
               (entry.is_regular_file() ? "=" + ReadFile(entry.path()) : "/"));
  }
  return out;
}

TEST(HostilePack, EntryNamesWithPathsAreOnlyNamesAndNothingIsWritten) {
  TempDir dir;
  fs::create_directories(dir / "work");
  // Files the hostile names point at; their octets must never be read into the pack.
  WriteFile(dir / "outside.txt", "DISK OUTSIDE");
  WriteFile(dir / "work" / "inside.txt", "DISK INSIDE");
  const std::string absolute = (dir / "outside.txt").string();
  const std::string envelope =
      "<envelope><header><id>P</id></header><document><file_name>../outside.txt</file_name>"
      "</document><attachments><document><file_name>" +
      absolute +
      "</file_name></document><document><file_name>sub/../../escape.txt</file_name>"
      "</document><document><file_name>inside.txt</file_name></document></attachments>"
      "</envelope>";
  const std::string zip = ZipOf({{"envelope.xml", envelope},
                                 {"../outside.txt", "ZIP 1"},
                                 {absolute, "ZIP 2"},
                                 {"sub/../../escape.txt", "ZIP 3"}});
  const std::set<std::string> before = Listing(dir.path());

  MessageCapture shown;
  TPack pack;
  {
    InFolder in(dir / "work");
    std::string stream(zip);
    pack.ReadPack(stream);
  }
  EXPECT_EQ(Listing(dir.path()), before);
  EXPECT_EQ(pack.GetDocument().GetContent(), "ZIP 1");
  ASSERT_EQ(pack.GetAttachments().Count(), 3u);
  EXPECT_EQ(pack.GetAttachments().Items(0).GetContent(), "ZIP 2");
  EXPECT_EQ(pack.GetAttachments().Items(1).GetContent(), "ZIP 3");
  // inside.txt exists on disk beside the reader but not in the archive.
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_EQ(shown.messages[0], "File \"inside.txt\" not found - Native error: 00015");
  EXPECT_EQ(pack.GetAttachments().Items(2).GetContent().size(), 0u);
}

// ---- Envelopes -----------------------------------------------------------------------

std::string Nested(int depth) {
  std::string text = "<envelope><header><subject>";
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text + "</subject></header></envelope>";
}

std::string BillionLaughs() {
  std::string text = "<?xml version=\"1.0\"?><!DOCTYPE envelope [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) text += "&l" + std::to_string(i - 1) + ";";
    text += "\">";
  }
  return text + "]><envelope><header><subject>&l9;</subject></header></envelope>";
}

std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

struct EnvelopeCase {
  const char* name;
  std::string text;
  bool fails;
  std::string subject;  // when it does not fail
};

class HostileEnvelope : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "secret.txt", kSecret);
    WriteFile(dir_ / "secret.dtd", "<!ENTITY x \"" + kSecret + "\">");
  }
  std::string Url(const char* name) const { return "file://" + (dir_ / name).string(); }

  std::vector<EnvelopeCase> Cases() const {
    const std::string envelope = "<envelope><header><subject>&x;</subject></header></envelope>";
    return {
        {"external entity",
         "<!DOCTYPE envelope [<!ENTITY x SYSTEM \"" + Url("secret.txt") + "\">]>" + envelope, true,
         ""},
        {"parameter entity",
         "<!DOCTYPE envelope [<!ENTITY % p SYSTEM \"" + Url("secret.dtd") + "\"> %p;]>" + envelope,
         true, ""},
        // Not loaded: the reference stays an unexpanded node, and the subject reads empty.
        {"external subset", "<!DOCTYPE envelope SYSTEM \"" + Url("secret.dtd") + "\">" + envelope,
         false, ""},
        {"internal entity", "<!DOCTYPE envelope [<!ENTITY x \"inner\">]>" + envelope, true, ""},
        {"billion laughs", BillionLaughs(), true, ""},
        {"10000-deep nesting", Nested(10000), true, ""},
        {"invalid UTF-8", "<envelope><header><subject>a\xC3\x28z</subject></header></envelope>",
         true, ""},
        {"overlong UTF-8", "<envelope><header><subject>\xC0\xBC</subject></header></envelope>",
         true, ""},
        // Read up to the first zero byte, which in UTF-16 follows the first character.
        {"UTF-16 with byte-order mark",
         Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><envelope><header><subject>"
                 u"\u010Dez</subject></header></envelope>"),
         true, ""},
        {"XInclude of a file",
         "<envelope xmlns:xi=\"http://www.w3.org/2001/XInclude\"><header><subject><xi:include "
         "href=\"" +
             Url("secret.txt") + "\" parse=\"text\"/></subject></header></envelope>",
         false, ""},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-none\"?><envelope/>", true, ""},
        {"two roots", "<envelope/><envelope/>", true, ""},
    };
  }

  const std::string kSecret = "SECRET-ON-DISK-3141";
  TempDir dir_;
};

TEST_F(HostileEnvelope, ParseEnvelopeFailsOrReadsAsDocumented) {
  for (const EnvelopeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MessageCapture shown;
    TPack pack;
    if (c.fails) {
      EXPECT_THROW(pack.ParseEnvelope(c.text), EDOMParseError);
    } else {
      EXPECT_NO_THROW(pack.ParseEnvelope(c.text));
    }
    EXPECT_EQ(pack.GetHeader().subject, c.subject);
    EXPECT_EQ(pack.BuildEnvelopeXml().find(kSecret), std::string::npos);
    for (const std::string& m : shown.messages) EXPECT_EQ(m.find(kSecret), std::string::npos);
  }
}

// The Halcom reader gets the same refusals (the UTF-16 case is left out: its text would
// need re-encoding with the Halcom names).
TEST_F(HostileEnvelope, HalcomEnvelopeRefusesTheSameInputs) {
  const std::pair<std::string, std::string> renames[] = {{"header>", "send_data>"},
                                                         {"subject>", "send_type>"}};
  for (EnvelopeCase c : Cases()) {
    if (!c.fails) continue;
    SCOPED_TRACE(c.name);
    for (const auto& [from, to] : renames) {
      for (std::size_t at; (at = c.text.find(from)) != std::string::npos;) {
        c.text.replace(at, from.size(), to);
      }
    }
    THalcomPack pack;
    std::string archive(ZipOf({{"envelope.xml", c.text}}));
    TZipReader entries(archive);
    EXPECT_THROW(pack.LoadHalcomEnvelope("0", c.text, "", "", "", &entries), EDOMParseError);
    EXPECT_EQ(pack.GetParamValue("sd_send_type"), "");
    EXPECT_EQ(pack.BuildHalcomEnvelopeXml().find(kSecret), std::string::npos);
  }
}

}  // namespace
}  // namespace eolvestra::test
