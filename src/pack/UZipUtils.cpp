/*
 * Keeps zip archives in caller-held octets, converting entry names from the process code page to
 * UTF-8 on the way to zip::Archive. Writing needs OpenArchive, then the add calls, then
 * CloseArchive; adding with no archive open throws, while closing does nothing.
 */
#include "pack/UZipUtils.h"

#include <ctime>

#include "platform/os/AnsiText.h"

namespace eolvestra {

TQuvZip::TQuvZip() = default;
TQuvZip::~TQuvZip() = default;

void TQuvZip::OpenArchive(std::string& archive, bool createNew) {
  // Lets go of the previous archive before the next one opens, possibly on the same octets.
  archive_.reset();
  archive_ = std::make_unique<zip::Archive>(archive, createNew);
}

void TQuvZip::AddEntry(const std::string& entryName, std::string_view source) {
  if (!archive_) throw Error("No archive is open");
  archive_->Add(ansi::AnsiToUtf8(entryName), std::string(source), std::time(nullptr));
}

void TQuvZip::AddEntryInPlace(const std::string& entryName, std::string_view source) {
  if (!archive_) throw Error("No archive is open");
  archive_->AddView(ansi::AnsiToUtf8(entryName), source, std::time(nullptr));
}

void TQuvZip::CloseArchive() {
  if (!archive_) return;
  archive_->Close();
  // Reached only when Close succeeds; after a throw the archive object is still held.
  archive_.reset();
}

TZipReader::TZipReader(std::string_view archive) : archive_(archive) {}

std::string TZipReader::ExtractEntryText(const std::string& entryName) {
  return archive_.Read(ansi::AnsiToUtf8(entryName));
}

std::string ExtractEntryText(const std::string& entryName, std::string_view archive) {
  return TZipReader(archive).ExtractEntryText(entryName);
}

}  // namespace eolvestra
