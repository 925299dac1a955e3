#include "platform/os/SpoolFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/TempDir.h"

namespace eolvestra {
namespace {

// The system's temporary folder is `folder` for as long as this lives.
class TemporaryFolderOverride {
 public:
  explicit TemporaryFolderOverride(const std::filesystem::path& folder) {
    if (const char* old = std::getenv(kVariable)) old_ = old;
    Set(folder.string());
  }
  ~TemporaryFolderOverride() { Set(old_.value_or("")); }

 private:
#if defined(_WIN32)
  static constexpr const char* kVariable = "TMP";
  static void Set(const std::string& value) {
    _putenv_s(kVariable, value.c_str());
  }
#else
  static constexpr const char* kVariable = "TMPDIR";
  static void Set(const std::string& value) {
    if (value.empty()) {
      ::unsetenv(kVariable);
    } else {
      ::setenv(kVariable, value.c_str(), 1);
    }
  }
#endif
  std::optional<std::string> old_;
};

// The copy holds every octet of its source, across the pieces it is read in, and leaves
// nothing behind in the temporary folder.
TEST(SpoolFileTest, CopiesItsSourceWholeAndLeavesNothingBehind) {
  test::TempDir dir;
  const auto temporaries = dir / "tmp";
  std::filesystem::create_directory(temporaries);
  TemporaryFolderOverride folder(temporaries);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, (std::size_t{2} << 20) + 3}) {
    SCOPED_TRACE(size);
    const std::string octets = test::Octets(size);
    test::WriteFile(dir / "source.bin", octets);
    {
      SendFile source(dir / "source.bin");
      SpoolFile copy(source);
      ASSERT_EQ(copy.Size(), size);
      std::string read(size, '\0');
      for (std::size_t at = 0, got = 1; at < size && got > 0; at += got) {
        got = copy.ReadAt(at, read.data() + at, std::min<std::size_t>(size - at, 700000));
      }
      EXPECT_TRUE(read == octets);
      char past = 0;
      EXPECT_EQ(copy.ReadAt(size, &past, 1), 0u);
#if !defined(_WIN32)
      // No name at all, so a kill leaves nothing; Windows deletes it as its handle closes.
      EXPECT_TRUE(std::filesystem::is_empty(temporaries));
#endif
    }
    EXPECT_TRUE(std::filesystem::is_empty(temporaries));
  }
}

}  // namespace
}  // namespace eolvestra
