/*
 * Forwards each FileWriter call to the policy object that OpenWriter returns for the target, which
 * keeps the policy's types out of the public header.
 */
#include "platform/os/FileWriter.h"

#include <cstdio>

#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileWriterPolicy.h"

namespace eolvestra {

FileWriter::FileWriter(const std::filesystem::path& target, std::chrono::milliseconds lockWait)
    : impl_(OpenWriter(target, lockWait)) {}

// Defined here because deleting impl_ needs the complete WriterPolicy, which the header only
// declares.
FileWriter::~FileWriter() = default;

void FileWriter::Write(std::string_view octets) {
  impl_->Write(octets);
}

void FileWriter::Commit() {
  impl_->Commit();
}

void FileWriter::Abort() noexcept {
  impl_->Abort();
}

void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets,
                        std::chrono::milliseconds lockWait) {
  FileWriter writer(file, lockWait);
  writer.Write(octets);
  writer.Commit();
}

void FailLocked(std::string_view file, std::chrono::milliseconds wait) {
  char seconds[32];
  // %g drops trailing zeros: 60000 ms reads 60, 1500 ms reads 1.5.
  std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(wait.count()) / 1000.0);
  throw EFileError(FileErrorText(FileText::kLocked, file, seconds));
}

}  // namespace eolvestra
