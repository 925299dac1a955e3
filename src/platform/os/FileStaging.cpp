/*
 * Builds the names of staged files and clears away those whose writers have ended. A temporary
 * name carries its writer's tag and a random number, so RemoveLeftovers can read the tag back and
 * put it to StagingTagEnded. A recovery name has no random part: the same folder and target give
 * the same name again.
 */
#include "platform/os/FileStaging.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/os/FileAccess.h"

namespace eolvestra {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

// The writer's tag in a temporary name of `target`, or empty when the name is none of its.
// The name is ".<target>.<tag>.<random>.tmp".
std::string_view WriterOf(std::string_view name, const std::string& target) {
  // The 2 counts the dots around the target's name. Testing the length first keeps the indexing in
  // range and the two cuts below from overlapping.
  if (name.size() < target.size() + 2 + kTemporarySuffix.size() || name[0] != '.' ||
      name.compare(1, target.size(), target) != 0 || name[1 + target.size()] != '.' ||
      !name.ends_with(kTemporarySuffix)) {
    return {};
  }
  name.remove_prefix(target.size() + 2);
  name.remove_suffix(kTemporarySuffix.size());
  // The last dot splits off the random number: for target a.txt, .a.txt.71-x.9.tmp is cut to
  // 71-x.9 and yields 71-x.
  const std::size_t random = name.rfind('.');
  return random == std::string_view::npos ? std::string_view() : name.substr(0, random);
}

}  // namespace

std::filesystem::path TemporaryNameFor(const std::filesystem::path& folder,
                                       const std::filesystem::path& target,
                                       std::string_view writer) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path leaf = ".";
  leaf += target.filename();
  leaf += "." + std::string(writer) + "." + std::to_string(random()) +
          std::string(kTemporarySuffix);
  return folder / leaf;
}

void RemoveLeftovers(const std::filesystem::path& folder, const std::filesystem::path& target) {
  const std::string name = Utf8Of(target.filename());
  std::error_code error;
  // With error_code, an unreadable folder ends the loop instead of throwing.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string leaf = Utf8Of(entry->path().filename());
    const std::string_view writer = WriterOf(leaf, name);
    // This process's own tag is passed over, since another of its writers may still be using that
    // file.
    if (!writer.empty() && writer != StagingTag() && StagingTagEnded(writer)) {
      std::error_code ignored;
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

std::filesystem::path RecoveryNameFor(const std::filesystem::path& folder,
                                      const std::filesystem::path& target, bool beside) {
  std::filesystem::path leaf = target.filename();
  if (!beside) {
    // Equal names from different folders must not meet in the one private folder: FNV-1a of
    // the target's folder, the same in every build.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : Utf8Of(target.parent_path())) {
      // Without the cast, octets above 127 would sign-extend where char is signed and change the
      // hash.
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char folderTag[17];
    std::snprintf(folderTag, sizeof folderTag, "%016llx", static_cast<unsigned long long>(hash));
    leaf += std::string(".") + folderTag;
  }
  leaf += ".eolvestra-new";
  return folder / leaf;
}

}  // namespace eolvestra
