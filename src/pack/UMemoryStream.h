#pragma once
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

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace eolvestra
