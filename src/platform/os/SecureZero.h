#pragma once
#include <cstddef>
#include <string>
#include <utility>

// Buffers that held a password or the session identifier are overwritten once they are no
// longer needed, so that the secret does not live on in freed memory or a core file.
namespace eolvestra {

// Zeroes `size` octets at `data`; the compiler may not drop it as a dead store.
void SecureZero(void* data, std::size_t size) noexcept;

// Zeroes the text's whole buffer, then empties it.
template <class Char>
void ClearSecret(std::basic_string<Char>& text) noexcept {
  text.resize(text.capacity());  // within the buffer: no allocation
  SecureZero(text.data(), text.size() * sizeof(Char));
  text.clear();
}

// Clears `text` when the scope is left, however it is left.
template <class Char>
class ClearedOnExit {
 public:
  explicit ClearedOnExit(std::basic_string<Char>& text) : text_(text) {}
  ~ClearedOnExit() { ClearSecret(text_); }
  ClearedOnExit(const ClearedOnExit&) = delete;
  ClearedOnExit& operator=(const ClearedOnExit&) = delete;

 private:
  std::basic_string<Char>& text_;
};

// A text holding a secret, cleared when it goes.
template <class Char>
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::basic_string<Char> text) : text_(std::move(text)) {}
  ~SecretText() { ClearSecret(text_); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  operator const std::basic_string<Char>&() const { return text_; }
  const std::basic_string<Char>& get() const { return text_; }

 private:
  std::basic_string<Char> text_;
};

}  // namespace eolvestra
