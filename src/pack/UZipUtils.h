#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/zip/ZipArchive.h"

// The pack archive: zip archives held in memory as octets. Entry names are 8-bit text in
// the process code page (stored as UTF-8) and are compared ignoring letter case. Failures
// are zip::ZipError with the text "<message> - Native error: <five digits>".
namespace eolvestra {

using EZipError = zip::ZipError;

class TQuvZip {
 public:
  TQuvZip();
  ~TQuvZip();
  TQuvZip(const TQuvZip&) = delete;
  TQuvZip& operator=(const TQuvZip&) = delete;

  // With createNew the archive is emptied and a new one starts; otherwise the archive
  // already there is opened. The octets stay the caller's.
  void OpenArchive(std::string& archive, bool createNew);
  // The whole of source, copied at once.
  void AddEntry(const std::string& entryName, std::string_view source);
  // The same without a copy, for sources that stay unchanged until CloseArchive.
  void AddEntryInPlace(const std::string& entryName, std::string_view source);
  // Leaves a complete archive in the octets.
  void CloseArchive();

 private:
  std::unique_ptr<zip::Archive> archive_;
};

// Reads entries of one archive, opened once; the octets must outlive the reader.
class TZipReader {
 public:
  explicit TZipReader(std::string_view archive);
  // The named entry's bytes, unconverted.
  std::string ExtractEntryText(const std::string& entryName);

 private:
  zip::Archive archive_;
};

// One entry read with a reader of its own.
std::string ExtractEntryText(const std::string& entryName, std::string_view archive);

}  // namespace eolvestra
