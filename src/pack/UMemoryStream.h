#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace eolvestra {

// An in-memory byte stream: octets with a position. Contents are never converted.
class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  std::string& Bytes() { return bytes_; }
  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return position_; }
  void SetPosition(size_t position) { position_ = position; }
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }
  // Writes at the position, extending the stream as needed, and moves the position on.
  void Write(std::string_view octets);

  // Appends the whole file; fails with EFileError "Cannot open file "%s". %s" (the name
  // and the system's reason). The name is 8-bit text in the process code page.
  void AppendFile(const std::string& fileName);
  static std::unique_ptr<TMemoryStream> FromFile(const std::string& fileName);
  // Replaces the file with the stream's bytes; fails with "Cannot create file "%s". %s".
  void SaveToFile(const std::string& fileName) const;

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace eolvestra
