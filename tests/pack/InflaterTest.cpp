// libdeflate's reading of deflated entries against libzip's own: the same octets or the
// same failure, for archives from several writers and for damaged ones.
#include <gtest/gtest.h>

#include "common/TestOctets.h"
#include "pack/PackTestSupport.h"
#include "platform/zip/ZipArchive.h"

namespace eolvestra {
namespace {

using zip::Inflater;

struct Outcome {
  bool ok = false;
  std::string value;  // the octets, or the error's text
};

Outcome ReadWith(Inflater inflater, std::string_view archive, const std::string& name) {
  zip::UseInflater use(inflater);
  try {
    zip::Archive reader(archive);
    return {true, reader.Read(name)};
  } catch (const Error& e) {
    return {false, e.what()};
  }
}

// Every entry of the archive read both ways; returns whether all of them read.
bool ExpectSameReading(const std::string& archive, const std::string& label) {
  std::vector<std::string> names;
  try {
    names = zip::Archive(std::string_view(archive)).Names();
  } catch (const Error& e) {
    ADD_FAILURE() << label << ": " << e.what();
    return false;
  }
  bool allRead = true;
  for (const std::string& name : names) {
    const Outcome fast = ReadWith(Inflater::kLibdeflate, archive, name);
    const Outcome own = ReadWith(Inflater::kLibzip, archive, name);
    EXPECT_EQ(fast.ok, own.ok) << label << " " << name << ": " << fast.value << " / " << own.value;
    EXPECT_TRUE(fast.value == own.value) << label << " " << name << ": the readings differ";
    allRead = allRead && own.ok;
  }
  return allRead;
}

using test::RandomOctets;

std::string Words(size_t size) {
  return test::WordText(size, 7);
}

const std::vector<std::pair<std::string, std::string>>& Entries() {
  static const std::vector<std::pair<std::string, std::string>> entries = {
      {"envelope.xml", "<envelope/>"},
      {"empty.bin", ""},
      {"words.xml", Words(300000)},
      {"random.bin", RandomOctets(70000, 1)},
      {"zeros.bin", std::string(1 << 20, '\0')},
  };
  return entries;
}

TEST(Inflater, ArchivesOfThisLibraryReadTheSameBothWays) {
  EXPECT_TRUE(ExpectSameReading(test::PackWith(Entries()), "written here"));
}

TEST(Inflater, ArchivesOfPythonsZipfileReadTheSameBothWays) {
  EOLV_NEEDS_LINUX_TOOLS();
  test::TempDir dir;
  for (const auto& [name, content] : Entries()) test::WriteFile(dir / name, content);
  for (const std::string level : {"0", "1", "6", "9"}) {
    const std::string zip = (dir / ("level" + level + ".zip")).string();
    const std::string method = level == "0" ? "ZIP_STORED" : "ZIP_DEFLATED";
    auto made = test::RunCommand("cd '" + dir.path().string() +
                                 "' && python3 -c \"import zipfile,sys\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w', zipfile." +
                                 method + ", compresslevel=" + level +
                                 ") as z:\n  for n in sys.argv[2:]: z.write(n)\" '" + zip +
                                 "' envelope.xml empty.bin words.xml random.bin zeros.bin");
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(ExpectSameReading(test::ReadFile(zip), "zipfile level " + level));
  }
}

// Offsets of the first entry's fields, in its local header and its central directory record.
struct Field {
  size_t local;
  size_t central;
};
constexpr Field kCrc{14, 16};
constexpr Field kCompressedSize{18, 20};

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void Patch(std::string& zip, Field field, bool centralOnly, uint32_t (*change)(uint32_t)) {
  const size_t local = zip.find("PK\x03\x04");
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  if (!centralOnly) test::Put32(zip, local + field.local, change(Get32(zip, local + field.local)));
  test::Put32(zip, central + field.central, change(Get32(zip, central + field.central)));
}

TEST(Inflater, DamagedArchivesFailTheSameBothWays) {
  using Damage = void (*)(std::string&);
  static const struct {
    const char* label;
    Damage damage;
  } kCases[] = {
      {"CRC-32 of the directory wrong",
       [](std::string& z) { Patch(z, kCrc, true, [](uint32_t v) { return v ^ 1u; }); }},
      {"CRC-32 wrong in both headers",
       [](std::string& z) { Patch(z, kCrc, false, [](uint32_t v) { return v + 1; }); }},
      {"compressed stream cut short",
       [](std::string& z) { Patch(z, kCompressedSize, false, [](uint32_t v) { return v / 2; }); }},
      {"compressed stream cut short in the directory only",
       [](std::string& z) { Patch(z, kCompressedSize, true, [](uint32_t v) { return v - 16; }); }},
      {"declared size one short",
       [](std::string& z) { test::PatchFirstDeclaredSize(z, 300000 - 1); }},
      {"declared size one over",
       [](std::string& z) { test::PatchFirstDeclaredSize(z, 300000 + 1); }},
      {"declared size far beyond what deflate can give",
       [](std::string& z) { test::PatchFirstDeclaredSize(z, 0xFFFFFFF0u); }},
      {"a damaged octet inside the stream",
       [](std::string& z) { z[z.find("PK\x03\x04") + 30 + 9 + 200] ^= 0x55; }},
  };
  for (const auto& c : kCases) {
    // The damaged entry comes first, so that the header patches find it.
    std::string archive = test::PackWith({{"words.xml", Words(300000)}, {"after.txt", "after"}});
    c.damage(archive);
    EXPECT_FALSE(ExpectSameReading(archive, c.label)) << c.label << ": the damage went unseen";
  }
}

}  // namespace
}  // namespace eolvestra
