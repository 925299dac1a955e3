// Archives written with the entries deflated by the archive's own stream against the same
// archives written by libzip deflating every entry itself: the same octets, entry for entry
// and flag for flag, for new archives and for entries added to an existing one.
#include "platform/zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/TestOctets.h"

namespace eolvestra::zip {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr std::time_t kModified = 1715000000;  // 2024-05-06, a DOS time of its own

using test::RandomOctets;
using test::WordText;

// The archive as this library writes it.
std::string WrittenByArchive(std::string bytes, const Entries& entries) {
  const bool createNew = bytes.empty();
  Archive archive(bytes, createNew);
  for (const auto& [name, data] : entries) archive.AddView(name, data, kModified);
  archive.Close();
  return bytes;
}

// The same archive with libzip deflating each entry itself, under the settings Archive uses.
std::string WrittenByLibzip(const std::string& existing, const Entries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip's buffer source takes the octets it starts from as its own (and frees them when
  // it clones them), so it is given a copy of its own.
  void* start = existing.empty() ? nullptr : std::malloc(existing.size());
  if (start) std::memcpy(start, existing.data(), existing.size());
  zip_source_t* out = zip_source_buffer_create(start, existing.size(), 1, &error);
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, existing.empty() ? ZIP_TRUNCATE : 0, &error);
  EXPECT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* in = zip_source_buffer(za, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(za, name.c_str(), in, ZIP_FL_ENC_GUESS);
    EXPECT_GE(index, 0) << name;
    const auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(za, at, ZIP_CM_DEFLATE, 1);
    zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_DOS, 0x20);
    zip_file_set_mtime(za, at, kModified, 0);
  }
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  zip_source_stat(out, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(out);
  EXPECT_EQ(zip_source_read(out, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

TEST(EntryDeflater, WritesTheOctetsLibzipWrites) {
  Entries many;
  for (int i = 0; i < 40; ++i)
    many.emplace_back("priloga" + std::to_string(i) + ".xml", WordText(3000 + i * 97, i));
  const struct {
    const char* label;
    Entries entries;
  } cases[] = {
      {"an empty entry", {{"empty.txt", ""}}},
      {"one octet", {{"a.txt", "x"}}},
      {"text over several input pieces", {{"document.xml", WordText(700 << 10, 1)}}},
      {"octets that do not deflate", {{"scan.pdf", RandomOctets(300 << 10, 2)}}},
      {"a name outside ASCII", {{"ra\xc4\x8dun.xml", WordText(5000, 3)}}},
      {"many entries", many},
  };
  for (const auto& c : cases) {
    const std::string ours = WrittenByArchive({}, c.entries);
    EXPECT_TRUE(ours == WrittenByLibzip({}, c.entries)) << c.label;
    // Entries added to that archive take the same way.
    const Entries more = {{"added.xml", WordText(20000, 4)}, {"added.bin", RandomOctets(9000, 5)}};
    EXPECT_TRUE(WrittenByArchive(ours, more) == WrittenByLibzip(ours, more))
        << c.label << ", added to";
  }
}

TEST(EntryDeflater, EntriesReadBackThroughLibzipsOwnInflater) {
  const Entries entries = {{"document.xml", WordText(700 << 10, 6)},
                           {"scan.pdf", RandomOctets(70000, 7)}};
  const std::string bytes = WrittenByArchive({}, entries);
  const UseInflater libzipOnly(Inflater::kLibzip);
  Archive reader{std::string_view(bytes)};
  for (const auto& [name, data] : entries) EXPECT_TRUE(reader.Read(name) == data) << name;
}

}  // namespace
}  // namespace eolvestra::zip
