#pragma once
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Errors.h"

// Zip archives held in memory, over libzip. Entry names are UTF-8; letter case is ignored
// when a name is looked up.
namespace eolvestra::zip {

// Native error numbers, shown zero-filled to five digits after the message.
enum NativeError : int {
  kEntryNotFound = 15,
  kEntrySizeMismatch = 16,
  kNotAnArchive = 17,
  // libzip's own error codes are shown as this base plus the code.
  kLibraryBase = 1000,
};

// Text: the message, " - Native error: " and the native number in five digits.
class ZipError : public Error {
 public:
  ZipError(std::string_view message, int native);
  int Native() const { return native_; }

 private:
  int native_;
};

// What inflates a deflated entry of an archive opened read-only: libdeflate, or libzip's
// own reading, which the differential test and the benchmark compare it with.
enum class Inflater { kLibdeflate, kLibzip };

// Sets the calling thread's inflater while it lives.
class UseInflater {
 public:
  explicit UseInflater(Inflater inflater);
  ~UseInflater();
  UseInflater(const UseInflater&) = delete;
  UseInflater& operator=(const UseInflater&) = delete;

 private:
  Inflater previous_;
};

// Every entry is written with deflate level 1, no encryption, DOS attribute 0x20 and the
// local time given to Add.
class Archive {
 public:
  // Opens the archive held in bytes for adding entries; with createNew, bytes is emptied
  // and a new archive starts. bytes must outlive the Archive and is changed only by Close.
  Archive(std::string& bytes, bool createNew);
  // Opens octets read-only; they must outlive the Archive.
  explicit Archive(std::string_view octets);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Adds an entry, replacing one whose name matches ignoring letter case.
  void Add(std::string_view name, std::string data, std::time_t modified);
  // The same without a copy: data must stay unchanged until Close or the destructor.
  void AddView(std::string_view name, std::string_view data, std::time_t modified);
  // Writes the archive back into the bytes given to the constructor. A new archive closed
  // without entries is the 22-byte empty zip. Without a Close nothing is written.
  void Close();

  // The entry's bytes, checked against the size its directory declares.
  std::string Read(std::string_view name);
  std::vector<std::string> Names();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eolvestra::zip
