/*
 * Packs small archives in memory with TQuvZip and reads them back through ExtractEntryText and
 * zip::Archive, checking names, bytes, order and error texts. PackWith opens, fills and closes the
 * archive once per entry, so an archive of two entries already covers appending to an existing
 * one. The size tests patch the finished bytes, since the writer itself declares true sizes. Where
 * python3 and unzip are at hand, some tests also let those tools judge the result.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "common/Failure.h"
#include "pack/PackTestSupport.h"
#include "pack/UZipUtils.h"

namespace eolvestra {
namespace {

using test::PackWith;

using test::RunCommand;

using test::Failure;
using test::FailureOf;

TEST(ZipUtils, EntriesReadBackByNameIgnoringCase) {
  std::string archive = PackWith({{"envelope.xml", "<envelope/>"}, {"a.pdf", "%PDF"}});
  EXPECT_EQ(ExtractEntryText("ENVELOPE.XML", archive), "<envelope/>");
  EXPECT_EQ(ExtractEntryText("A.Pdf", archive), "%PDF");
}

// An empty entry has to stay distinct from a missing one, for which ExtractEntryText raises "not
// found" instead of returning an empty string.
TEST(ZipUtils, EmptyEntryReadsBackEmpty) {
  std::string archive = PackWith({{"envelope.xml", "e"}, {"empty.bin", ""}});
  EXPECT_EQ(ExtractEntryText("empty.bin", archive), "");
  EXPECT_EQ(ExtractEntryText("empty.bin", archive).size(), 0u);
}

TEST(ZipUtils, BytesComeBackUnchanged) {
  std::string utf8Bom = "\xEF\xBB\xBF<a>\xC4\x8D</a>";
  // The explicit length of 6 keeps the leading NUL, which would otherwise end the string at once.
  // CR LF and 0x1A are the bytes a text-mode conversion would alter.
  std::string binary("\x00\xFF\x80\r\n\x1A", 6);
  std::string archive = PackWith({{"bom.xml", utf8Bom}, {"bin.dat", binary}});
  EXPECT_EQ(ExtractEntryText("bom.xml", archive), utf8Bom);
  EXPECT_EQ(ExtractEntryText("bin.dat", archive), binary);
}

// The replacing entry comes last, as the newest addition, and is deflated like every other.
TEST(ZipUtils, SameNameInOtherCaseReplacesTheEntry) {
  const std::string text(20000, 'x');
  std::string archive =
      PackWith({{"envelope.xml", "e"}, {"a.pdf", "first"}, {"z.txt", text}, {"A.PDF", text}});
  // The old a.pdf is gone from its second place and the name is kept in its new spelling, A.PDF,
  // at the end.
  zip::Archive reader{std::string_view(archive)};
  EXPECT_EQ(reader.Names(), (std::vector<std::string>{"envelope.xml", "z.txt", "A.PDF"}));
  EXPECT_EQ(ExtractEntryText("a.pdf", archive), text);
  EXPECT_EQ(ExtractEntryText("z.txt", archive), text);

  // On Windows the macro returns from the test here, so the checks above have already run.
  EOLV_NEEDS_LINUX_TOOLS();
  test::TempDir dir;
  test::WriteFile(dir / "pack.zip", archive);
  // Deflate's level shows in bits 1 and 2 of the entry's flags.
  auto levels = RunCommand(
      "python3 -c \"import zipfile,sys\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type, "
      "i.flag_bits & 6, i.compress_size)\" '" +
      (dir / "pack.zip").string() + "'");
  const std::string z = levels.output.substr(levels.output.find("z.txt"));
  const std::string replaced = levels.output.substr(levels.output.find("A.PDF"));
  // Both names are five characters long, so what remains from position 5 to the line end is the
  // method, the level bits and the compressed size. The two entries hold the same text, so a
  // different level for the replacing entry would show as a difference.
  EXPECT_EQ(z.substr(5, z.find('\n') - 5), replaced.substr(5, replaced.find('\n') - 5))
      << levels.output;
}

TEST(ZipUtils, CreateNewDiscardsOlderArchive) {
  std::string archive = PackWith({{"old.txt", "old"}});
  TQuvZip zip;
  zip.OpenArchive(archive, true);
  zip.AddEntry("new.txt", "new");
  zip.CloseArchive();
  zip::Archive reader{std::string_view(archive)};
  EXPECT_EQ(reader.Names(), std::vector<std::string>{"new.txt"});
}

TEST(ZipUtils, NewArchiveWithoutEntriesIsEmptyZip) {
  std::string archive("leftover");
  TQuvZip zip;
  zip.OpenArchive(archive, true);
  zip.CloseArchive();
  // Without entries a zip consists of its end of central directory record alone, 22 bytes when
  // there is no comment. The leftover bytes must not survive in front of it.
  ASSERT_EQ(archive.size(), 22u);
  zip::Archive reader{std::string_view(archive)};
  EXPECT_TRUE(reader.Names().empty());
}

// Opening for adding and closing with nothing added must give the same bytes, not merely an
// equivalent archive.
TEST(ZipUtils, ExistingArchiveOpenedAndClosedIsUnchanged) {
  std::string archive = PackWith({{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string before = archive;
  TQuvZip zip;
  zip.OpenArchive(archive, false);
  zip.CloseArchive();
  EXPECT_EQ(archive, before);
}

TEST(ZipUtils, NonAsciiNamesReadBack) {
  const std::string name = "ra\xE8un \x9A\x9E.pdf";  // windows-1250: račun šž.pdf
  std::string archive = PackWith({{name, "data"}});
  EXPECT_EQ(ExtractEntryText(name, archive), "data");
}

TEST(ZipUtils, FailuresCarryKitStyleText) {
  std::string archive = PackWith({{"envelope.xml", "e"}});
  std::string empty;
  std::string garbage("this is not a zip archive at all");
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {"missing entry", [&] { ExtractEntryText("a.pdf", archive); },
       "File \"a.pdf\" not found - Native error: 00015"},
      {"missing entry as stream", [&] { ExtractEntryText("b.xml", archive); },
       "File \"b.xml\" not found - Native error: 00015"},
      {"empty stream", [&] { ExtractEntryText("envelope.xml", empty); },
       "Not a zip archive - Native error: 00017"},
      {"not a zip", [&] { ExtractEntryText("envelope.xml", garbage); },
       "Not a zip archive - Native error: 00017"},
      {"open empty for adding",
       [&] {
         // Creating accepts a string with any old content, as the "leftover" test shows, but
         // adding needs a valid archive and fails on opening.
         TQuvZip zip;
         zip.OpenArchive(empty, false);
       },
       "Not a zip archive - Native error: 00017"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FailureOf(c.action), (Failure{"ZipError", c.text})) << c.what;
}

TEST(ZipUtils, DeclaredSizeMustMatchData) {
  const std::string content(100000, 'x');
  // The true size is 100000, so these are far too small, one too small, one too large, and a value
  // beyond the signed 32-bit range. A size off by one must fail like the gross ones.
  for (uint32_t declared : {10u, 99999u, 100001u, 4000000000u}) {
    // Packed anew in each round because the patch changes the bytes in place.
    std::string archive = PackWith({{"big.txt", content}});
    test::PatchFirstDeclaredSize(archive, declared);
    EXPECT_EQ(FailureOf([&] { ExtractEntryText("big.txt", archive); }),
              (Failure{"ZipError",
                       "File \"big.txt\" does not match its declared size - Native error: 00016"}))
        << declared;
  }
}

TEST(ZipUtils, BombDeclaringSmallSizeStopsAtDeclaredSize) {
  // 64 MiB of zeros deflate to about 64 KiB; the entry claims 1 KiB.
  std::string archive = PackWith({{"bomb.bin", std::string(64u << 20, '\0')}});
  // Makes sure the input really is a small archive with a huge content; otherwise the patched size
  // below would test nothing special.
  ASSERT_LT(archive.size(), 1u << 20);
  test::PatchFirstDeclaredSize(archive, 1024);
  EXPECT_EQ(FailureOf([&] { ExtractEntryText("bomb.bin", archive); }),
            (Failure{"ZipError",
                     "File \"bomb.bin\" does not match its declared size - Native error: 00016"}));
}

// The archive's settings as another tool sees them.
TEST(ZipUtils, StandardToolsReadWhatWeWrite) {
  EOLV_NEEDS_LINUX_TOOLS();
  test::TempDir dir;
  std::string archive = PackWith(
      {{"envelope.xml", "<envelope/>"}, {"doc.txt", std::string(5000, 'a')}, {"empty.txt", ""}});
  const auto path = (dir / "pack.zip").string();
  test::WriteFile(path, archive);

  auto unzip = RunCommand("unzip -t '" + path + "'");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

  // Taken after packing, so the entries' stamps lie at or slightly before it.
  std::time_t now = std::time(nullptr);
  // An empty entry is reported as method 8 whatever it uses, because its method does not matter to
  // the check below. The -1 given to mktime lets the system decide on daylight saving, since zip
  // stamps are local time without a zone.
  const std::string script =
      "import zipfile,sys,time\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "  print(i.filename,i.compress_type if i.file_size else 8,i.external_attr,"
      "i.create_system,i.flag_bits&1,int(time.mktime(i.date_time+(0,0,-1))))\n";
  test::WriteFile(dir / "check.py", script);
  auto py = RunCommand("python3 '" + (dir / "check.py").string() + "' '" + path + "'");
  ASSERT_EQ(py.status, 0) << py.output;
  std::istringstream lines(py.output);
  std::vector<std::string> names;
  std::string name;
  int method, attr, system, encrypted;
  long long stamp;
  // Extraction by >> relies on names without spaces. The loop ends at the first line that does not
  // parse, and the comparison of names after it catches entries lost that way.
  while (lines >> name >> method >> attr >> system >> encrypted >> stamp) {
    names.push_back(name);
    EXPECT_EQ(method, 8) << name;
    EXPECT_EQ(attr, 0x20) << name;
    EXPECT_EQ(system, 0) << name;
    EXPECT_EQ(encrypted, 0) << name;
    // Zip stamps have a resolution of two seconds, so an exact match with the clock cannot be
    // expected.
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(now)), 4) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"envelope.xml", "doc.txt", "empty.txt"}));
}

}  // namespace
}  // namespace eolvestra

namespace eolvestra {
namespace {

// Adding to archives other tools wrote keeps their entries readable.
TEST(ZipUtils, AddingToForeignArchivesKeepsTheirEntries) {
  EOLV_NEEDS_LINUX_TOOLS();
  test::TempDir dir;
  for (const char* fixture : {"infozip_pack.zip", "python_pack.zip"}) {
    std::string archive = test::StreamOfFile(test::PackData(fixture));
    std::vector<std::pair<std::string, std::string>> before;
    {
      // The reader works on a view of archive, so the inner block ends its life before TQuvZip
      // changes that string.
      zip::Archive reader{std::string_view(archive)};
      for (const auto& name : reader.Names()) before.emplace_back(name, reader.Read(name));
    }
    TQuvZip zip;
    zip.OpenArchive(archive, false);
    zip.AddEntry("added.txt", std::string("added"));
    zip.CloseArchive();
    // Compares with the contents read before the addition, so the fixtures' texts need not be
    // repeated here.
    for (const auto& [name, content] : before) {
      EXPECT_EQ(ExtractEntryText(name, archive), content) << fixture << " " << name;
    }
    EXPECT_EQ(ExtractEntryText("added.txt", archive), "added") << fixture;
    const auto path = (dir / fixture).string();
    test::WriteFile(path, archive);
    auto unzip = test::RunCommand("unzip -t '" + path + "'");
    EXPECT_EQ(unzip.status, 0) << fixture << "\n" << unzip.output;
  }
}

}  // namespace
}  // namespace eolvestra
