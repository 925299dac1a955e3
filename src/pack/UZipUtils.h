#pragma once
#include <memory>
#include <string>

#include "pack/UMemoryStream.h"
#include "platform/ZipArchive.h"

// The pack archive: zip archives held in memory streams. Entry names are 8-bit text in the
// process code page (stored as UTF-8) and are compared ignoring letter case. Failures are
// zip::ZipError with the text "<message> - Native error: <five digits>".
namespace eolvestra {

using EZipError = zip::ZipError;

class TQuvZip {
 public:
  TQuvZip();
  ~TQuvZip();
  TQuvZip(const TQuvZip&) = delete;
  TQuvZip& operator=(const TQuvZip&) = delete;

  // With createNew the stream is emptied and a new archive starts; otherwise the archive
  // already in the stream is opened. The stream stays the caller's.
  void OpenArchive(TMemoryStream& stream, bool createNew);
  // The whole of source, whatever its position, copied at once.
  void AddEntry(const std::string& entryName, const TMemoryStream& source);
  // The same without a copy, for sources that stay unchanged until CloseArchive.
  void AddEntryInPlace(const std::string& entryName, const TMemoryStream& source);
  // Leaves a complete archive in the stream.
  void CloseArchive();

 private:
  std::unique_ptr<zip::Archive> archive_;
};

// Reads several entries from one archive stream, opening it once.
class TZipReader {
 public:
  explicit TZipReader(const TMemoryStream& archiveStream);
  std::string ExtractText(const std::string& entryName);
  std::unique_ptr<TMemoryStream> ExtractStream(const std::string& entryName);

 private:
  zip::Archive archive_;
};

// The named entry's bytes, unconverted.
std::string ExtractEntryText(const std::string& entryName, const TMemoryStream& archiveStream);
std::unique_ptr<TMemoryStream> ExtractEntryStream(const std::string& entryName,
                                                  const TMemoryStream& archiveStream);

}  // namespace eolvestra
