#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/Failure.h"
#include "common/MessageCapture.h"
#include "common/SystemTexts.h"
#include "common/TempDir.h"
#include "pack/PackTestSupport.h"
#include "pack/UPack.h"
#include "platform/base/Errors.h"

namespace eolvestra {
namespace {

using test::Failure;
using test::FailureOf;
using test::PackWith;

using test::MessageCapture;

TDocument& AddAttachment(TPack& pack, const std::string& fileName, const std::string& bytes) {
  TDocument& d = pack.GetAttachments().Add(std::make_unique<TDocument>());
  d.file_name = fileName;
  d.Content = bytes;
  return d;
}

void SetMain(TPack& pack, const std::string& fileName, const std::string& bytes) {
  pack.GetDocument().file_name = fileName;
  pack.GetDocument().Content = bytes;
}

std::vector<std::string> EntryNames(const std::string& archive) {
  zip::Archive reader{std::string_view(archive)};
  return reader.Names();
}

using Names = std::vector<std::string>;

TEST(Pack, LayoutOfWrittenPacks) {
  struct Case {
    const char* what;
    std::function<void(TPack&)> fill;
    Names entries;
  } cases[] = {
      {"empty pack", [](TPack&) {}, {"envelope.xml"}},
      {"document and attachments",
       [](TPack& p) {
         SetMain(p, "main.pdf", "M");
         AddAttachment(p, "a.txt", "A");
         AddAttachment(p, "b.txt", "B");
       },
       {"envelope.xml", "main.pdf", "a.txt", "b.txt"}},
      {"document without name",
       [](TPack& p) {
         p.GetDocument().description = "no file";
         AddAttachment(p, "a.txt", "A");
       },
       {"envelope.xml", "a.txt"}},
      {"directory part removed",
       [](TPack& p) {
         SetMain(p, "C:\\in\\a.pdf", "M");
         AddAttachment(p, "D:b.txt", "B");
       },
       {"envelope.xml", "a.pdf", "b.txt"}},
      {"no entry name points into a folder",
       [](TPack& p) {
         SetMain(p, "sub/s.pdf", "M");
         AddAttachment(p, "../up.pdf", "U");
         AddAttachment(p, "/srv/out/abs.pdf", "A");
         AddAttachment(p, "C:\\in/mixed\\m.txt", "X");
       },
       {"envelope.xml", "s.pdf", "up.pdf", "abs.pdf", "m.txt"}},
      {"names equal ignoring case get an entry each",
       [](TPack& p) {
         AddAttachment(p, "x\\Same.txt", "first");
         AddAttachment(p, "SAME.TXT", "second");
       },
       {"envelope.xml", "Same.txt", "SAME-1.TXT"}},
  };
  for (const Case& c : cases) {
    MessageCapture renamed;
    TPack pack;
    c.fill(pack);
    EXPECT_EQ(EntryNames(pack.WritePack()), c.entries) << c.what;
  }
}

TEST(Pack, EnvelopeKeepsPathsAndEveryAttachment) {
  TPack pack;
  SetMain(pack, "C:\\in\\a.pdf", "M");
  AddAttachment(pack, "same.txt", "first");
  AddAttachment(pack, "SAME.txt", "second");
  MessageCapture renamed;
  auto archive = pack.WritePack();
  TPack read;
  read.ParseEnvelope(ExtractEntryText("envelope.xml", archive));
  EXPECT_EQ(read.GetDocument().file_name, "C:\\in\\a.pdf");
  ASSERT_EQ(read.GetAttachments().Count(), 2u);
  EXPECT_EQ(read.GetAttachments().Items(1).file_name, "SAME-1.txt");
  EXPECT_EQ(ExtractEntryText("same.txt", archive), "first");
}

TEST(Pack, NoAttachmentsMeansNoAttachmentsElement) {
  TPack pack;
  SetMain(pack, "main.pdf", "M");
  auto archive = pack.WritePack();
  EXPECT_EQ(ExtractEntryText("envelope.xml", archive).find("attachments"), std::string::npos);
}

TEST(Pack, WriteThenReadGivesFieldsAndBytes) {
  TPack pack;
  pack.GetHeader().id = "P-1";
  pack.GetHeader().GetParams().Add(TParam("k", "v"));
  SetMain(pack, "main.pdf", std::string("%PDF\0\xFF", 6));
  AddAttachment(pack, "a.txt", "");
  AddAttachment(pack, "b.bin", std::string(300000, '\x7F'));
  auto archive = pack.WritePack();

  MessageCapture messages;
  TPack read;
  read.ReadPack(archive);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(read.GetHeader().id, "P-1");
  EXPECT_EQ(read.GetParamValue("k"), "v");
  EXPECT_EQ(read.GetDocument().GetContent(), std::string("%PDF\0\xFF", 6));
  ASSERT_EQ(read.GetAttachments().Count(), 2u);
  EXPECT_EQ(read.GetAttachments().Items(0).GetContent(), "");
  EXPECT_EQ(read.GetAttachments().Items(1).GetContent(), std::string(300000, '\x7F'));
}

TEST(Pack, WritingTwiceGivesTwoCompleteEqualArchives) {
  TPack pack;
  SetMain(pack, "main.pdf", "M");
  AddAttachment(pack, "a.txt", "A");
  auto first = pack.WritePack();
  auto second = pack.WritePack();
  for (const std::string* archive : {&first, &second}) {
    EXPECT_EQ(EntryNames(*archive), (Names{"envelope.xml", "main.pdf", "a.txt"}));
    EXPECT_EQ(ExtractEntryText("envelope.xml", *archive), ExtractEntryText("envelope.xml", first));
    EXPECT_EQ(ExtractEntryText("a.txt", *archive), "A");
  }
}

// Files under an envelope's name, attachments without a name, and later files under a name
// an earlier one has (ignoring case) are stored under a free name that the envelope records
// too: nothing is dropped, and the pack reads back whole.
TEST(Pack, ReservedAndMissingNamesGetFreeNamesRecordedInTheEnvelope) {
  TPack pack;
  SetMain(pack, "C:\\in\\ENVELOPE.XML", "main");
  AddAttachment(pack, "envelope-1.xml", "taken already");
  AddAttachment(pack, "Envelope.Env", "env");
  AddAttachment(pack, "", "nameless").format = "pdf";
  AddAttachment(pack, "", "nameless too").format = "no/ext";
  AddAttachment(pack, "sub/", "folder only");
  AddAttachment(pack, "Same.txt", "same first");
  AddAttachment(pack, "in\\SAME.TXT", "same second");
  AddAttachment(pack, "README", "readme first");
  AddAttachment(pack, "readme", "readme second");
  AddAttachment(pack, ".cfg", "cfg first");
  AddAttachment(pack, ".CFG", "cfg second");
  AddAttachment(pack, "same-1.txt", "given after");
  MessageCapture messages;
  const std::string archive = pack.WritePack();
  EXPECT_EQ(EntryNames(archive),
            (Names{"envelope.xml", "ENVELOPE-2.XML", "envelope-1.xml", "Envelope-1.Env",
                   "attachment-1.pdf", "attachment-1", "attachment-2", "Same.txt", "SAME-2.TXT",
                   "README", "readme-1", ".cfg", ".CFG-1", "same-1.txt"}));
  EXPECT_EQ(
      messages.messages,
      (Names{"The file \"C:\\in\\ENVELOPE.XML\" is stored in the pack as \"ENVELOPE-2.XML\": "
             "its name is reserved for the envelope",
             "The file \"Envelope.Env\" is stored in the pack as \"Envelope-1.Env\": its "
             "name is reserved for the envelope",
             "An attachment without a file name is stored in the pack as \"attachment-1.pdf\"",
             "An attachment without a file name is stored in the pack as \"attachment-1\"",
             "An attachment without a file name is stored in the pack as \"attachment-2\"",
             "The file \"in\\SAME.TXT\" is stored in the pack as \"SAME-2.TXT\": its name is "
             "taken by an earlier file in the pack",
             "The file \"readme\" is stored in the pack as \"readme-1\": its name is taken by "
             "an earlier file in the pack",
             "The file \".CFG\" is stored in the pack as \".CFG-1\": its name is taken by an "
             "earlier file in the pack"}));

  TPack read;
  read.ReadPack(archive);
  EXPECT_EQ(messages.messages.size(), 8u) << "the pack reads back without a message";
  EXPECT_EQ(read.GetDocument().file_name, "ENVELOPE-2.XML");
  EXPECT_EQ(read.GetDocument().Content, "main");
  const std::vector<std::string> contents = {"taken already", "env",          "nameless",
                                             "nameless too",  "folder only",  "same first",
                                             "same second",   "readme first", "readme second",
                                             "cfg first",     "cfg second",   "given after"};
  ASSERT_EQ(read.GetAttachments().Count(), contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(read.GetAttachments().Items(i).Content, contents[i]) << i;
  }
  messages.messages.clear();
  EXPECT_EQ(EntryNames(pack.WritePack()), EntryNames(archive)) << "the names are kept";
  EXPECT_TRUE(messages.messages.empty());
}

// Packs written before: the envelope names a document "Envelope.XML" that the zip does not
// hold. The envelope's own bytes are never taken for it, and later attachments still load.
TEST(Pack, TheEnvelopeEntryIsNeverReadAsADocument) {
  const std::string archive =
      PackWith({{"envelope.xml",
                 "<envelope><document><file_name>Envelope.XML</file_name></document><attachments>"
                 "<document><file_name>envelope.env</file_name></document>"
                 "<document><file_name>a.txt</file_name></document></attachments></envelope>"},
                {"a.txt", "A"}});
  MessageCapture messages;
  TPack pack;
  pack.ReadPack(archive);
  EXPECT_EQ(pack.GetDocument().Content, "");
  ASSERT_EQ(pack.GetAttachments().Count(), 2u);
  EXPECT_EQ(pack.GetAttachments().Items(1).Content, "A");
  EXPECT_EQ(messages.messages,
            (Names{"The file \"Envelope.XML\" has no entry in the pack: its name is reserved for "
                   "the envelope",
                   "The file \"envelope.env\" has no entry in the pack: its name is reserved for "
                   "the envelope"}));
}

// The envelope could not carry such a name as XML, so the pack could not be read back.
TEST(Pack, AFileNameWithAControlCharacterIsRefusedNamingIt) {
  const std::pair<std::string, std::string> cases[] = {{"a\x01"
                                                        "b.pdf",
                                                        "a\\x01b.pdf"},
                                                       {"line\nbreak.txt", "line\\x0Abreak.txt"},
                                                       {"del\x7F", "del\\x7F"}};
  for (const auto& [name, shown] : cases) {
    TPack pack;
    AddAttachment(pack, name, "x");
    EXPECT_EQ(FailureOf([&] { pack.WritePack(); }).text,
              "The file name \"" + shown + "\" holds a control character; a pack cannot store it");
  }
}

TEST(Pack, AddPackEntryKeepsACompleteArchiveAfterEachCall) {
  std::string archive = "an older archive";
  TPack::AddPackEntry(archive, "envelope.xml", "<envelope/>");
  EXPECT_EQ(EntryNames(archive), Names{"envelope.xml"});
  TPack::AddPackEntry(archive, "a.txt", "A");
  EXPECT_EQ(EntryNames(archive), (Names{"envelope.xml", "a.txt"}));
  TPack::AddPackEntry(archive, "envelope.env", "restart");
  EXPECT_EQ(EntryNames(archive), Names{"envelope.env"});
}

TEST(Pack, AddPackEntryWithoutArchiveShowsMessage) {
  MessageCapture messages;
  std::string archive;
  TPack::AddPackEntry(archive, "a.txt", "A");
  EXPECT_EQ(messages.messages, Names{"Not a zip archive - Native error: 00017"});
}

struct ReadFailure {
  const char* what;
  std::function<std::string()> archive;
  std::string message;
  std::function<void(TPack&)> check;
};

const char* kTwoAttachments =
    "<envelope><header><id>H</id></header><document><file_name>m.txt</file_name></document>"
    "<attachments><document><file_name>a.txt</file_name></document>"
    "<document><file_name>gone.txt</file_name></document>"
    "<document><file_name>b.txt</file_name></document></attachments></envelope>";

TEST(Pack, ReadPackFailuresAreShownAndKeepWhatWasRead) {
  ReadFailure cases[] = {
      {"not a zip", [] { return std::string("plain text, not a zip"); },
       "Not a zip archive - Native error: 00017",
       [](TPack& p) { EXPECT_EQ(p.GetHeader().id, ""); }},
      {"empty file", [] { return std::string(); }, "Not a zip archive - Native error: 00017",
       [](TPack& p) { EXPECT_EQ(p.GetAttachments().Count(), 0u); }},
      {"no envelope",
       [] {
         return PackWith({{"a.txt", "A"}});
       },
       "File \"envelope.xml\" not found - Native error: 00015",
       [](TPack& p) { EXPECT_EQ(p.GetHeader().id, ""); }},
      {"missing named entry",
       [] {
         return PackWith(
             {{"envelope.xml", kTwoAttachments}, {"m.txt", "M"}, {"a.txt", "A"}, {"b.txt", "B"}});
       },
       "File \"gone.txt\" not found - Native error: 00015",
       [](TPack& p) {
         EXPECT_EQ(p.GetHeader().id, "H");
         EXPECT_EQ(p.GetDocument().GetContent(), "M");
         ASSERT_EQ(p.GetAttachments().Count(), 3u);
         EXPECT_EQ(p.GetAttachments().Items(0).GetContent(), "A");
         EXPECT_EQ(p.GetAttachments().Items(2).Content, "");
       }},
      {"malformed envelope",
       [] {
         return PackWith({{"envelope.xml", "<envelope><header></envelope>"}});
       },
       "\nLine: 1\n<envelope><header></envelope>",
       [](TPack& p) { EXPECT_EQ(p.GetHeader().id, ""); }},
  };
  for (ReadFailure& c : cases) {
    MessageCapture messages;
    std::string archive = c.archive();
    TPack pack;
    pack.ReadPack(archive);
    ASSERT_EQ(messages.messages.size(), 1u) << c.what;
    // Parser reasons vary between libxml2 versions; the rest of the text does not.
    EXPECT_NE(messages.messages[0].find(c.message), std::string::npos) << messages.messages[0];
    c.check(pack);
  }
}

TEST(Pack, DirectoryPartInFileNameIsNotFoundOnReading) {
  TPack pack;
  SetMain(pack, "C:\\in\\a.pdf", "M");
  auto archive = pack.WritePack();
  MessageCapture messages;
  TPack read;
  read.ReadPack(archive);
  EXPECT_EQ(messages.messages, Names{"File \"C:\\in\\a.pdf\" not found - Native error: 00015"});
}

TEST(Pack, ReadsPacksMadeByOtherTools) {
  MessageCapture messages;
  std::string infoZip = test::StreamOfFile(test::PackData("infozip_pack.zip"));
  TPack a;
  a.ReadPack(infoZip);
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0];
  EXPECT_EQ(a.GetHeader().id, "IZ-1");
  EXPECT_EQ(a.GetDocument().GetContent(), "main document\n");
  ASSERT_EQ(a.GetAttachments().Count(), 1u);
  EXPECT_EQ(a.GetAttachments().Items(0).GetContent(), "attachment in a folder entry archive\n");

  std::string python = test::StreamOfFile(test::PackData("python_pack.zip"));
  TPack b;
  b.ReadPack(python);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(b.GetHeader().subject, "Python \xE8\x9A\x9E");
  EXPECT_EQ(b.GetDocument().GetContent(), std::string("%PDF-1.4 fake\0\x01\x02", 16));
  EXPECT_EQ(b.GetAttachments().Items(0).GetContent().size(), 300u);
}

// Older Windows zip kits store names in an 8-bit code page without the UTF-8 flag: the ANSI
// one, the OEM one (852 on Slovenian systems) or the format's own 437. The envelope's name
// still finds the entry.
TEST(Pack, EntryNamesStoredInAnEightBitCodePageAreFound) {
  for (const char* codePage : {"cp852", "cp1250", "cp437"}) {
    SCOPED_TRACE(codePage);
    MessageCapture messages;
    TPack pack;
    pack.ReadPack(test::ReadFile(test::PackData(std::string(codePage) + "_pack.zip")));
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0];
    EXPECT_EQ(pack.GetHeader().id, "CP");
    EXPECT_EQ(pack.GetDocument().Content, "<racun>" + std::string(codePage) + "</racun>");
  }
}

TEST(Pack, WrittenPackReadsInPython) {
  EOLV_NEEDS_LINUX_TOOLS();
  test::TempDir dir;
  TPack pack;
  pack.GetHeader().subject = "\xE8\x9A\x9E";
  SetMain(pack, "main.pdf", std::string(70000, 'm'));
  AddAttachment(pack, "a.txt", "A");
  const auto path = (dir / "pack.zip").string();
  test::WriteFile(path, pack.WritePack());
  test::WriteFile(dir / "read.py",
                  "import zipfile,sys\n"
                  "z=zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "e=z.read('envelope.xml').decode('utf-8')\n"
                  "assert '\\u010d\\u0161\\u017e' in e and '\\r\\n' in e, e\n"
                  "print(z.namelist(), len(z.read('main.pdf')), z.read('a.txt'))\n");
  auto run = test::RunCommand("python3 '" + (dir / "read.py").string() + "' '" + path + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "['envelope.xml', 'main.pdf', 'a.txt'] 70000 b'A'\n");
  auto unzip = test::RunCommand("unzip -t '" + path + "'");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
}

TEST(Pack, LoadEnvelopeReadsNamedFilesFromDisk) {
  test::TempDir dir;
  test::WriteFile(dir / "m.txt", "disk main");
  test::WriteFile(dir / "a.txt", "disk attachment");
  const std::string xml = "<envelope><document><file_name>" + (dir / "m.txt").string() +
                          "</file_name></document><attachments><document><file_name>" +
                          (dir / "a.txt").string() + "</file_name></document><document>" +
                          "<file_name>" + (dir / "none.txt").string() +
                          "</file_name></document></attachments></envelope>";
  TPack pack;
  EXPECT_EQ(FailureOf([&] { pack.LoadEnvelope(xml, nullptr); }),
            (Failure{"EFileError", "Cannot open file \"" + (dir / "none.txt").string() + "\". " +
                                       test::FileNotFoundText()}));
  EXPECT_EQ(pack.GetDocument().GetContent(), "disk main");
  EXPECT_EQ(pack.GetAttachments().Items(0).GetContent(), "disk attachment");
}

// Names resolve against the current folder, not the envelope's: the failure shows where the
// file was looked for.
TEST(Pack, AFileTheEnvelopeNamesIsMissingFailsWithTheFullPathTried) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "in");
  const struct Case {
    std::string named;
    std::filesystem::path tried;
  } cases[] = {
      {"none.txt", dir / "none.txt"},
      {"in/none.txt", dir / "in" / "none.txt"},
      {(dir / "in" / "gone.txt").string(), dir / "in" / "gone.txt"},
  };
  test::InFolder in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TPack pack;
    const std::string xml =
        "<envelope><document><file_name>" + c.named + "</file_name></document></envelope>";
    EXPECT_EQ(FailureOf([&] { pack.LoadEnvelope(xml, nullptr); }),
              (Failure{"EFileError", "Cannot open file \"" + c.tried.string() + "\". " +
                                         test::FileNotFoundText()}));
  }
}

TEST(Pack, ParamLookupAndAdding) {
  TPack pack;
  pack.GetHeader().GetParams().Add(TParam("Key", "first"));
  pack.GetHeader().GetParams().Add(TParam("Key", "second"));
  EXPECT_EQ(pack.GetParamValue("Key"), "first");
  EXPECT_EQ(pack.GetParamValue("key"), "");

  xml::Document doc = xml::Document::Parse("<r><city>Kranj</city><empty/></r>");
  pack.AddParam(Node(), "lit", "");
  pack.AddParam(Node(), "", "value");
  pack.AddParam(doc.Root(), "none", "missing");
  pack.AddParam(doc.Root(), "blank", "empty");
  EXPECT_EQ(pack.GetHeader().GetParams().Count(), 2u);
  pack.AddParam(doc.Root(), "c", "city");
  pack.AddParam(Node(), "l", "literal");
  EXPECT_EQ(pack.GetParamValue("c"), "Kranj");
  EXPECT_EQ(pack.GetParamValue("l"), "literal");
}

TEST(Pack, SetDocumentReplacesMainDocument) {
  TPack pack;
  pack.GetDocument().file_name = "old.pdf";
  auto doc = std::make_unique<TDocument>();
  doc->file_name = "new.pdf";
  pack.SetDocument(std::move(doc));
  EXPECT_EQ(pack.GetDocument().file_name, "new.pdf");
}

}  // namespace
}  // namespace eolvestra

namespace eolvestra {
namespace {

// A damaged pack is reported or reads back right; it never crashes nor hands back wrong
// bytes in silence.
// Methods libzip cannot inflate fail naming the method, not with a bare "not supported".
TEST(Pack, AnEntryInAMethodThatCannotBeReadIsNamedWithItsMethod) {
  const std::pair<uint16_t, std::string> cases[] = {{9, "Deflate64 (method 9)"},
                                                    {14, "LZMA (method 14)"},
                                                    {98, "PPMd (method 98)"},
                                                    {77, "method 77"}};
  for (const auto& [method, named] : cases) {
    std::string archive =
        PackWith({{"doc.bin", "data"},
                  {"envelope.xml",
                   "<envelope><document><file_name>doc.bin</file_name></document></envelope>"}});
    test::PatchFirstMethod(archive, method);
    MessageCapture messages;
    TPack pack;
    pack.ReadPack(archive);
    EXPECT_EQ(messages.messages, Names{"File \"doc.bin\" is compressed with " + named +
                                       ", which this library cannot read - Native error: 01016"});
  }
}

TEST(Pack, DamagedPacksAreReportedNeverReadWrong) {
  TPack original;
  original.GetHeader().id = "DAMAGE";
  SetMain(original, "main.bin", std::string(20000, 'm') + "end");
  AddAttachment(original, "a.bin", std::string(3000, 'a'));
  const std::string good = original.WritePack();

  std::vector<std::string> damaged;
  for (size_t cut : {size_t(0), size_t(10), good.size() / 2, good.size() - 23, good.size() - 1}) {
    damaged.push_back(good.substr(0, cut));
  }
  for (size_t at = 0; at < good.size(); at += 7) {
    std::string copy = good;
    copy[at] = static_cast<char>(copy[at] ^ 0x5A);
    damaged.push_back(copy);
  }
  for (const std::string& bytes : damaged) {
    MessageCapture messages;
    std::string stream(bytes);
    TPack pack;
    pack.ReadPack(stream);
    if (!messages.messages.empty()) continue;
    EXPECT_EQ(pack.GetHeader().id, "DAMAGE");
    EXPECT_EQ(pack.GetDocument().GetContent(), std::string(20000, 'm') + "end");
    ASSERT_EQ(pack.GetAttachments().Count(), 1u);
    EXPECT_EQ(pack.GetAttachments().Items(0).GetContent(), std::string(3000, 'a'));
  }
}

}  // namespace
}  // namespace eolvestra
