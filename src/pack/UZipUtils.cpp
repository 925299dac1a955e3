#include "pack/UZipUtils.h"

#include <ctime>

#include "platform/AnsiText.h"

namespace eolvestra {

TQuvZip::TQuvZip() = default;
TQuvZip::~TQuvZip() = default;

void TQuvZip::OpenArchive(TMemoryStream& stream, bool createNew) {
  archive_.reset();
  archive_ = std::make_unique<zip::Archive>(stream.Bytes(), createNew);
  if (createNew) stream.SetPosition(0);
}

void TQuvZip::AddEntry(const std::string& entryName, const TMemoryStream& source) {
  if (!archive_) throw Error("No archive is open");
  archive_->Add(ansi::AnsiToUtf8(entryName), source.Bytes(), std::time(nullptr));
}

void TQuvZip::AddEntryInPlace(const std::string& entryName, const TMemoryStream& source) {
  if (!archive_) throw Error("No archive is open");
  archive_->AddView(ansi::AnsiToUtf8(entryName), source.Bytes(), std::time(nullptr));
}

void TQuvZip::CloseArchive() {
  if (!archive_) return;
  archive_->Close();
  archive_.reset();
}

TZipReader::TZipReader(const TMemoryStream& archiveStream)
    : archive_(std::string_view(archiveStream.Bytes())) {}

std::string TZipReader::ExtractText(const std::string& entryName) {
  return archive_.Read(ansi::AnsiToUtf8(entryName));
}

std::unique_ptr<TMemoryStream> TZipReader::ExtractStream(const std::string& entryName) {
  return std::make_unique<TMemoryStream>(ExtractText(entryName));
}

std::string ExtractEntryText(const std::string& entryName, const TMemoryStream& archiveStream) {
  return TZipReader(archiveStream).ExtractText(entryName);
}

std::unique_ptr<TMemoryStream> ExtractEntryStream(const std::string& entryName,
                                                  const TMemoryStream& archiveStream) {
  return TZipReader(archiveStream).ExtractStream(entryName);
}

}  // namespace eolvestra
