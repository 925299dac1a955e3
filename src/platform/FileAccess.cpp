/*
 * Holds the parts of file sending and writing that the POSIX and Windows code share: size-change
 * messages, the one-call write and temporary names.
 */
#include "platform/FileAccess.h"

#include <random>

namespace eolvestra {

void SendFile::RaiseSizeChanged(std::uint64_t got) const {
  const std::string octets = std::to_string(size_) + " octets";
  // With size_ 10, a got of 12 reads as grown, 4 as ended early.
  RaiseChanged(got > size_ ? "it grew beyond its " + octets
                           : "it ended after " + std::to_string(got) + " of its " + octets);
}

void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets) {
  // If Write or Commit throws, the destructor discards the temporary file.
  FileWriter writer(file);
  writer.Write(octets);
  writer.Commit();
}

std::filesystem::path TemporaryNameFor(const std::filesystem::path& folder,
                                       const std::filesystem::path& target) {
  // One generator per thread, seeded on first use, so concurrent calls need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path leaf = ".";
  leaf += target.filename();
  // The number can still hit a taken name; CreateTemp opens exclusively and draws again, 16
  // attempts in all.
  leaf += "." + std::to_string(random()) + ".tmp";
  return folder / leaf;
}

}  // namespace eolvestra
