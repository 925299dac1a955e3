#include "pack/UMemoryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/AnsiText.h"
#include "platform/Errors.h"

namespace eolvestra {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void ThrowFileError(const char* what, const std::string& utf8Name, int error) {
  throw EFileError(std::string(what) + " \"" + utf8Name + "\". " + std::strerror(error));
}

}  // namespace

void TMemoryStream::Write(std::string_view octets) {
  if (position_ > bytes_.size()) bytes_.resize(position_);
  size_t over = std::min(octets.size(), bytes_.size() - position_);
  bytes_.replace(position_, over, octets.data(), over);
  bytes_.append(octets.data() + over, octets.size() - over);
  position_ += octets.size();
}

void TMemoryStream::AppendFile(const std::string& fileName) {
  std::string path = ansi::AnsiToUtf8(fileName);
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) ThrowFileError("Cannot open file", path, errno);
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes_.append(buffer, n);
  if (std::ferror(file.get())) ThrowFileError("Cannot read file", path, errno);
}

std::unique_ptr<TMemoryStream> TMemoryStream::FromFile(const std::string& fileName) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->AppendFile(fileName);
  return stream;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  std::string path = ansi::AnsiToUtf8(fileName);
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) ThrowFileError("Cannot create file", path, errno);
  bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), file.get()) == bytes_.size();
  int error = errno;
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) ThrowFileError("Cannot write file", path, error ? error : errno);
}

}  // namespace eolvestra
