#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/Failure.h"
#include "common/SystemTexts.h"
#include "common/TempDir.h"
#include "platform/Errors.h"

namespace eolvestra {
namespace {

// Sizes on both sides of the read buffer and of the size from which buffers get huge pages.
TEST(ReadWholeFileTest, ReadsEveryOctetOfFilesOfAnySize) {
  test::TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                           (std::size_t{9} << 20) + 3}) {
    SCOPED_TRACE(size);
    const std::string octets = test::Octets(size);
    test::WriteFile(dir / "f.bin", octets);
    EXPECT_EQ(ReadWholeFile(dir / "f.bin"), octets);
  }
}

TEST(ReadWholeFileTest, AMissingFileFailsNamingIt) {
  test::TempDir dir;
  const test::Failure failure = test::FailureOf([&] { ReadWholeFile(dir / "missing.bin"); });
  EXPECT_EQ(failure.kind, "EFileError");
  EXPECT_NE(failure.text.find("Cannot open file \""), std::string::npos) << failure;
  EXPECT_NE(failure.text.find("missing.bin"), std::string::npos) << failure;
}

// What sendDocumentFN reads as the request goes out: octets at any offset, the end of the
// file, and a write in place made meanwhile.
TEST(SendFileTest, ReadsAtOffsetsAndSeesAFileModifiedMeanwhile) {
  test::TempDir dir;
  const auto file = dir / "doc.bin";
  const std::string octets = test::Octets(100000);
  test::WriteFile(file, octets);
  SendFile send(file);
  ASSERT_TRUE(send.Streamed());
  EXPECT_EQ(send.Size(), octets.size());
  std::string piece(1000, '\0');
  ASSERT_EQ(send.ReadAt(99500, piece.data(), piece.size()), 500u);
  EXPECT_EQ(piece.substr(0, 500), octets.substr(99500));
  ASSERT_EQ(send.ReadAt(7, piece.data(), piece.size()), piece.size());
  EXPECT_EQ(piece, octets.substr(7, 1000));
  EXPECT_EQ(send.ReadAt(octets.size(), piece.data(), piece.size()), 0u);
  EXPECT_NO_THROW(send.CheckUnchanged());

  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  try {
    send.CheckUnchanged();
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("changed while it was being sent: it was modified"),
              std::string::npos)
        << e.what();
  }
}

// Pieces written one after the other become the target's content only at Commit; a writer
// that is aborted or simply destroyed leaves the old content and no file of its own.
TEST(FileWriterTest, PiecesReachTheTargetOnlyAtCommit) {
  test::TempDir dir;
  const auto target = dir / "doc.bin";
  test::WriteFile(target, "old");
  {
    FileWriter writer(target);
    writer.Write("new ");
    writer.Write("");
    writer.Write("content");
    EXPECT_EQ(test::ReadFile(target), "old");
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  for (const bool explicitAbort : {true, false}) {
    FileWriter writer(target);
    writer.Write("lost");
    if (explicitAbort) writer.Abort();
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Host paths are UTF-8 inside; on Windows they reach the system as wide text, not through
// the ANSI code page, and messages name them in UTF-8.
TEST(FileWriterTest, NamesOutsideAsciiAreWrittenReadAndNamedAsGiven) {
  test::TempDir dir;
  const std::string name = Utf8Of(dir.path()) + "/Ra\xC4\x8Dun \xE2\x82\xAC.xml";
  ReplaceFileContent(Utf8Path(name), "octets");
  EXPECT_EQ(ReadWholeFile(Utf8Path(name)), "octets");
  ReplaceFileContent(Utf8Path(name), "replaced");
  EXPECT_EQ(ReadWholeFile(Utf8Path(name)), "replaced");
  try {
    ReadWholeFile(Utf8Path(name + ".missing"));
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Ra\xC4\x8Dun \xE2\x82\xAC.xml.missing\""),
              std::string::npos)
        << e.what();
  }
}

TEST(FileWriterTest, AFolderThatIsNotThereFailsWithTheCreateMessage) {
  test::TempDir dir;
  const auto target = dir / "none" / "doc.bin";
  EXPECT_EQ(test::FailureOf([&] { FileWriter writer(target); }),
            (test::Failure{"EFileError", "Cannot create file \"" + target.string() + "\". " +
                                             test::PathNotFoundText()}));
}

}  // namespace
}  // namespace eolvestra
