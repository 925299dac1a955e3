// The pack object through the C interface.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/MessageCapture.h"
#include "common/TempDir.h"
#include "pack/UHalcomPack.h"
#include "pack/UPack.h"
#include "pack/UZipUtils.h"
#include "surface/SurfaceSupport.h"
#include "surface/UeOlvestraPack.h"

namespace eolvestra::test {
namespace {

constexpr const char* kDescription = "description je obvezen podatek v Halcom ovojnici!";

// Runs the test inside a fresh folder, for the envelopes that name files relative to it.
class PackObject : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    GetOlvestraPack(handle_.slot());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  eOlvestraPack* pack() { return handle_.get(); }
  TeOlvestraPack& object() {
    return static_cast<TeOlvestraPack&>(*TAutoObject::FromHandle(pack()));
  }
  std::u16string Path(const std::string& name) { return (dir_ / name).u16string(); }
  void Put(const std::string& name, const std::string& content) { WriteFile(dir_ / name, content); }

  // The entry of a pack file written by a get method.
  std::string Entry(const std::string& packName, const std::string& entry) {
    return ExtractEntryText(entry, std::string(ReadFile(dir_ / packName)));
  }

  int32_t Call(int32_t (*method)(eOlvestraPack*, const char16_t*), const std::string& name) {
    return method(pack(), Path(name).c_str());
  }

  TempDir dir_;
  std::filesystem::path previous_;
  Ref<eOlvestraPack> handle_;
};

const std::string kEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<envelope><header><id>P1</id>"
    "<subject>Ra\xC4\x8Dun</subject></header>"
    "<document><format>xml</format><file_name>doc.xml</file_name></document>"
    "<attachments><document><format>pdf</format><file_name>att.pdf</file_name></document>"
    "</attachments></envelope>";

TEST_F(PackObject, EnvelopeWithRelativeNamesLoadsFromTheCurrentFolderAndWrites) {
  std::filesystem::create_directory(dir_ / "sub");
  WriteFile(dir_ / "sub" / "envelope.xml", kEnvelope);
  Put("doc.xml", "<doc/>");
  Put("att.pdf", std::string("%PDF\x00\xff", 6));
  ASSERT_EQ(eOlvestraPack_setEnvelopeFN(pack(), Path("sub/envelope.xml").c_str()), 0)
      << TakeError().description;
  ASSERT_EQ(Call(eOlvestraPack_getPackFN, "out.zip"), 0) << TakeError().description;
  EXPECT_EQ(Entry("out.zip", "doc.xml"), "<doc/>");
  EXPECT_EQ(Entry("out.zip", "att.pdf"), std::string("%PDF\x00\xff", 6));
  EXPECT_NE(Entry("out.zip", "envelope.xml").find("<subject>Ra\xC4\x8Dun</subject>"),
            std::string::npos);
}

TEST_F(PackObject, DocumentEntryTakesFormatAndNameFromThePath) {
  struct Case {
    std::string file;
    std::string format;
  } cases[] = {{"scan.PDF", "PDF"}, {"archive.tar.gz", "gz"}, {"README", ""}, {"dir.d/plain", ""}};
  std::filesystem::create_directory(dir_ / "dir.d");
  WriteFile(dir_ / "sub-envelope.xml", "<envelope/>");
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "sub-envelope.xml"), 0) << TakeError().description;
  for (const Case& c : cases) {
    Put(c.file, "content of " + c.file);
    ASSERT_EQ(Call(eOlvestraPack_addAttachmentFN, c.file), 0) << TakeError().description;
  }
  TAttachments& attachments = object().Pack()->GetAttachments();
  ASSERT_EQ(attachments.Count(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const TDocument& entry = attachments.Items(i);
    const std::string name = std::filesystem::path(cases[i].file).filename().string();
    EXPECT_EQ(entry.format, cases[i].format) << cases[i].file;
    EXPECT_EQ(entry.file_name, name);
    EXPECT_EQ(entry.description, kDescription);
    EXPECT_EQ(entry.location, "");
    EXPECT_EQ(entry.raw_data, "");
    EXPECT_EQ(entry.Content, "content of " + cases[i].file);
  }
}

TEST_F(PackObject, SecondAddDocumentReplacesTheFirstAndIsWrittenWithTheDescription) {
  WriteFile(dir_ / "e.xml", "<envelope/>");
  Put("first.xml", "1");
  Put("second.txt", "2");
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "e.xml"), 0);
  ASSERT_EQ(Call(eOlvestraPack_addDocumentFN, "first.xml"), 0);
  ASSERT_EQ(Call(eOlvestraPack_addDocumentFN, "second.txt"), 0);
  EXPECT_EQ(object().Pack()->GetDocument().file_name, "second.txt");
  ASSERT_EQ(Call(eOlvestraPack_getPackFN, "p.zip"), 0);
  const std::string envelope = Entry("p.zip", "envelope.xml");
  EXPECT_NE(envelope.find(std::string("<description>") + kDescription + "</description>"),
            std::string::npos)
      << envelope;
  EXPECT_EQ(Entry("p.zip", "second.txt"), "2");
}

TEST_F(PackObject, FailedAddLeavesThePackUnchanged) {
  WriteFile(dir_ / "e.xml", "<envelope/>");
  Put("a.txt", "a");
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "e.xml"), 0);
  ASSERT_EQ(Call(eOlvestraPack_addDocumentFN, "a.txt"), 0);
  EXPECT_EQ(Call(eOlvestraPack_addDocumentFN, "missing.txt"), kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot open file \"" + (dir_ / "missing.txt").string() +
                                         "\". No such file or directory");
  EXPECT_EQ(object().Pack()->GetDocument().file_name, "a.txt");
  EXPECT_EQ(Call(eOlvestraPack_addAttachmentFN, "missing.txt"), kUnexpected);
  EXPECT_EQ(object().Pack()->GetAttachments().Count(), 0u);
  EXPECT_EQ(object().LastError(), "Cannot open file \"" + (dir_ / "missing.txt").string() +
                                      "\". No such file or directory");

  Put("line\nbreak.txt", "a file name no envelope can carry");
  EXPECT_EQ(Call(eOlvestraPack_addAttachmentFN, "line\nbreak.txt"), kUnexpected);
  EXPECT_EQ(TakeError().description,
            "The file name \"line\\x0Abreak.txt\" holds a control character; a pack cannot "
            "store it");
  EXPECT_EQ(object().Pack()->GetAttachments().Count(), 0u);
}

// The get methods create a missing target before they find there is no pack (an existing
// one keeps its content); the add methods leave their file alone.
TEST_F(PackObject, MethodsNeedingAPackFailAndGetMethodsLeaveTheirTarget) {
  Put("existing.zip", "keep me");
  Put("a.txt", "a");
  const std::string noPack = "There is no pack: call setPackFN or setEnvelopeFN first";
  const std::string noHalcom =
      "There is no Halcom pack: call setHalcomPackFN, setHalcomEnvelopeFN or "
      "setHalcomEnvelopeIclFN first";
  struct Case {
    int32_t (*method)(eOlvestraPack*, const char16_t*);
    std::string file;
    std::string message;
  } cases[] = {
      {eOlvestraPack_getPackFN, "existing.zip", noPack},
      {eOlvestraPack_getHalcomPackFN, "existing.zip", noHalcom},
      {eOlvestraPack_getHalcomIclPackFN, "existing.zip", noHalcom},
      {eOlvestraPack_getPackFN, "new.zip", noPack},
      {eOlvestraPack_getHalcomPackFN, "new-halcom.zip", noHalcom},
      {eOlvestraPack_getHalcomIclPackFN, "new-icl.zip", noHalcom},
      {eOlvestraPack_addDocumentFN, "a.txt", noPack},
      {eOlvestraPack_addAttachmentFN, "a.txt", noPack},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.method, c.file), kUnexpected) << c.file;
    EXPECT_EQ(TakeError().description, c.message);
  }
  EXPECT_EQ(ReadFile(dir_ / "existing.zip"), "keep me");
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "a");
  for (const char* created : {"new.zip", "new-halcom.zip", "new-icl.zip"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / created)) << created;
    EXPECT_EQ(std::filesystem::file_size(dir_ / created), 0u) << created;
  }
  // The target that cannot be created fails first, with the create message.
  EXPECT_EQ(Call(eOlvestraPack_getPackFN, "no-such-folder/p.zip"), kUnexpected);
  EXPECT_EQ(TakeError().description.rfind("Cannot create file \"", 0), 0u);
}

TEST_F(PackObject, OwnPackIsNotTheHalcomPack) {
  WriteFile(dir_ / "e.xml", "<envelope/>");
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "e.xml"), 0);
  EXPECT_EQ(Call(eOlvestraPack_getHalcomPackFN, "h.zip"), kUnexpected);
  EXPECT_EQ(ReadFile(dir_ / "h.zip"), "");
}

TEST_F(PackObject, NonZipPackIsShownAndGivesAnEmptyEnvelope) {
  Put("not-a-zip.zip", "this is plain text");
  MessageCapture shown;
  ASSERT_EQ(Call(eOlvestraPack_setPackFN, "not-a-zip.zip"), 0);
  EXPECT_EQ(shown.messages.size(), 1u);
  ASSERT_EQ(Call(eOlvestraPack_getPackFN, "out.zip"), 0) << TakeError().description;
  const std::string envelope = Entry("out.zip", "envelope.xml");
  EXPECT_NE(envelope.find("<header/>"), std::string::npos) << envelope;
  EXPECT_NE(envelope.find("<document/>"), std::string::npos) << envelope;
}

TEST_F(PackObject, PackReadThenOneMoreAttachmentIsWritten) {
  std::filesystem::create_directory(dir_ / "sub");
  WriteFile(dir_ / "sub" / "envelope.xml", kEnvelope);
  Put("doc.xml", "<doc/>");
  Put("att.pdf", "PDF");
  Put("extra.txt", "extra");
  ASSERT_EQ(eOlvestraPack_setEnvelopeFN(pack(), Path("sub/envelope.xml").c_str()), 0);
  ASSERT_EQ(Call(eOlvestraPack_getPackFN, "first.zip"), 0);

  Ref<eOlvestraPack> second = NewPack();
  ASSERT_EQ(eOlvestraPack_setPackFN(second.get(), Path("first.zip").c_str()), 0);
  ASSERT_EQ(eOlvestraPack_addAttachmentFN(second.get(), Path("extra.txt").c_str()), 0);
  ASSERT_EQ(eOlvestraPack_getPackFN(second.get(), Path("second.zip").c_str()), 0);
  EXPECT_EQ(Entry("second.zip", "doc.xml"), "<doc/>");
  EXPECT_EQ(Entry("second.zip", "att.pdf"), "PDF");
  EXPECT_EQ(Entry("second.zip", "extra.txt"), "extra");
}

TEST_F(PackObject, MissingPackFileFailsWithTheOpenMessage) {
  EXPECT_EQ(Call(eOlvestraPack_setPackFN, "nothing.zip"), kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot open file \"" + (dir_ / "nothing.zip").string() +
                                         "\". No such file or directory");
  EXPECT_NE(object().Pack(), nullptr) << "the new pack replaces the old one before anything fails";
}

TEST_F(PackObject, MalformedEnvelopeFailsWithTheParserText) {
  WriteFile(dir_ / "bad.xml", "<envelope><header>");
  EXPECT_EQ(Call(eOlvestraPack_setEnvelopeFN, "bad.xml"), kUnexpected);
  EXPECT_FALSE(TakeError().description.empty());
}

TEST_F(PackObject, HalcomEnvelopeAndIclEnvelopeGiveTheSamePack) {
  Put("h.xml",
      "<?xml version=\"1.0\"?><envelope><send_data><issuer_id><tax_id>12345678</tax_id>"
      "</issuer_id><recipient_id><tax_id>87654321</tax_id></recipient_id></send_data>"
      "<attachments><attachment><filename>a.pdf</filename><type>pdf</type>"
      "<description>main</description></attachment></attachments></envelope>");
  Put("a.pdf", "PDF");
  const std::u16string envelope = Path("h.xml");
  ASSERT_EQ(eOlvestraPack_setHalcomEnvelopeFN(pack(), envelope.c_str(), u"G-1", u"", u"HR"), 0)
      << TakeError().description;
  Ref<eOlvestraPack> icl = NewPack();
  ASSERT_EQ(eOlvestraPack_setHalcomEnvelopeIclFN(icl.get(), envelope.c_str(), u"G-1", u"", u"HR"),
            0);
  auto& iclObject = static_cast<TeOlvestraPack&>(*TAutoObject::FromHandle(icl.get()));
  EXPECT_EQ(object().HalcomPack()->BuildHalcomEnvelopeXml(),
            iclObject.HalcomPack()->BuildHalcomEnvelopeXml());
  EXPECT_EQ(object().Pack(), nullptr) << "the own-format pack is untouched";

  ASSERT_EQ(Call(eOlvestraPack_getHalcomPackFN, "h.zip"), 0) << TakeError().description;
  ASSERT_EQ(Call(eOlvestraPack_getHalcomIclPackFN, "icl.zip"), 0) << TakeError().description;
  EXPECT_EQ(Entry("h.zip", "a.pdf"), "PDF");
  EXPECT_EQ(Entry("icl.zip", "a.pdf"), "PDF");
  EXPECT_EQ(Call(eOlvestraPack_getPackFN, "own.zip"), kUnexpected);

  Ref<eOlvestraPack> reread = NewPack();
  ASSERT_EQ(eOlvestraPack_setHalcomPackFN(reread.get(), Path("h.zip").c_str()), 0);
  ASSERT_EQ(eOlvestraPack_getHalcomPackFN(reread.get(), Path("h2.zip").c_str()), 0);
  EXPECT_EQ(Entry("h2.zip", "a.pdf"), "PDF");
}

// Host paths are UTF-8 in every method: a folder the 8-bit code page cannot spell works for
// the Halcom envelopes as for the own format.
TEST_F(PackObject, PathsOutsideTheCodePageWorkInEveryMethod) {
  const std::string folder = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
  std::filesystem::create_directory(dir_ / folder);
  WriteFile(dir_ / folder / "h.xml",
            "<envelope><attachments><attachment><filename>a.pdf</filename></attachment>"
            "</attachments></envelope>");
  WriteFile(dir_ / folder / "a.pdf", "PDF");
  WriteFile(dir_ / folder / "e.xml", "<envelope/>");
  const std::u16string halcom = U16((dir_ / folder / "h.xml").string());
  for (auto set : {eOlvestraPack_setHalcomEnvelopeFN, eOlvestraPack_setHalcomEnvelopeIclFN}) {
    ASSERT_EQ(set(pack(), halcom.c_str(), u"", u"", u""), 0) << TakeError().description;
    ASSERT_EQ(
        eOlvestraPack_getHalcomPackFN(pack(), U16((dir_ / folder / "h.zip").string()).c_str()), 0)
        << TakeError().description;
    EXPECT_EQ(Entry(folder + "/h.zip", "a.pdf"), "PDF");
  }
  ASSERT_EQ(eOlvestraPack_setEnvelopeFN(pack(), U16((dir_ / folder / "e.xml").string()).c_str()),
            0);
  ASSERT_EQ(eOlvestraPack_addDocumentFN(pack(), U16((dir_ / folder / "a.pdf").string()).c_str()),
            0);
  ASSERT_EQ(eOlvestraPack_getPackFN(pack(), U16((dir_ / folder / "p.zip").string()).c_str()), 0);
  EXPECT_EQ(Entry(folder + "/p.zip", "a.pdf"), "PDF");

  EXPECT_EQ(eOlvestraPack_setHalcomEnvelopeFN(
                pack(), U16((dir_ / folder / "none.xml").string()).c_str(), u"", u"", u""),
            kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot open file \"" + (dir_ / folder / "none.xml").string() +
                                         "\". No such file or directory");
}

TEST_F(PackObject, ReplacedPackFileKeepsItsPermissions) {
  namespace fs = std::filesystem;
  WriteFile(dir_ / "e.xml", "<envelope/>");
  Put("p.zip", "old");
  fs::permissions(dir_ / "p.zip",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "e.xml"), 0);
  ASSERT_EQ(Call(eOlvestraPack_getPackFN, "p.zip"), 0) << TakeError().description;
  EXPECT_NE(ReadFile(dir_ / "p.zip"), "old");
  EXPECT_EQ(fs::status(dir_ / "p.zip").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PackObject, WriteIntoAMissingFolderReportsTheCreateMessage) {
  WriteFile(dir_ / "e.xml", "<envelope/>");
  ASSERT_EQ(Call(eOlvestraPack_setEnvelopeFN, "e.xml"), 0);
  EXPECT_EQ(Call(eOlvestraPack_getPackFN, "none/p.zip"), kUnexpected);
  EXPECT_EQ(TakeError().description, "Cannot create file \"" + (dir_ / "none/p.zip").string() +
                                         "\". No such file or directory");
}

}  // namespace
}  // namespace eolvestra::test
