/*
 * Codes text with a key-driven stream cipher and writes each byte as two letters, or reverses
 * this. For each byte a mask is formed first and the plain byte is then mixed into the key, so
 * every mask depends on all the text before it. Both directions must keep that order to stay in
 * step.
 */
#include "support/Kodiranje.h"

#include <array>
#include <cstdint>

namespace eolvestra {
namespace {

// Working state of one call of the cipher; nothing survives between calls.
class Pc1 {
 public:
  // Only the first 16 bytes count, up to a zero byte; a shorter key is filled with zeros.
  explicit Pc1(std::string_view keyText) {
    for (size_t n = 0; n < key_.size() && n < keyText.size() && keyText[n] != '\0'; ++n) {
      key_[n] = static_cast<uint8_t>(keyText[n]);
    }
  }

  // Mask of the next byte: the high and low bytes XORed together.
  uint8_t Mask() {
    word_[0] = static_cast<uint16_t>(key_[0] * 256 + key_[1]);
    uint16_t mask = Step();
    for (int j = 1; j < 8; ++j) {
      word_[j] = static_cast<uint16_t>(word_[j - 1] ^ (key_[2 * j] * 256 + key_[2 * j + 1]));
      mask ^= Step();
    }
    // Step moves the index on eight times per mask; without this reset the next mask would read
    // past word_. The sums s_ and x_ carry over on purpose.
    index_ = 0;
    return static_cast<uint8_t>((mask >> 8) ^ (mask & 0xFF));
  }

  // Every plain byte goes into the key once its mask has been formed.
  void Mix(uint8_t plain) {
    for (auto& k : key_) k ^= plain;
  }

 private:
  uint16_t Step() {
    uint16_t w = word_[index_];
    uint16_t s = s_;
    uint16_t t = static_cast<uint16_t>((x_ + index_) * 0x4E35);
    s_ = static_cast<uint16_t>(0x015A * w);
    x_ = static_cast<uint16_t>(s_ + t + s);
    word_[index_] = static_cast<uint16_t>(w * 0x4E35 + 1);
    return static_cast<uint16_t>(word_[index_++] ^ x_);
  }

  std::array<uint8_t, 16> key_{};
  std::array<uint16_t, 8> word_{};
  uint16_t s_ = 0;
  uint16_t x_ = 0;
  unsigned index_ = 0;
};

}  // namespace

AnsiString CodeText(AnsiStringView text, AnsiStringView keyText) {
  Pc1 cipher(keyText);
  std::string coded;
  coded.reserve(text.size() * 2);
  for (char c : text) {
    uint8_t mask = cipher.Mask();
    auto plain = static_cast<uint8_t>(c);
    cipher.Mix(plain);
    auto q = static_cast<uint8_t>(plain ^ mask);
    // High half first: 0x3F becomes "dp", 3 being 'd' and 15 'p'.
    coded.push_back(static_cast<char>('a' + (q >> 4)));
    coded.push_back(static_cast<char>('a' + (q & 15)));
  }
  return coded;
}

AnsiString DecodeText(AnsiStringView codedText, AnsiStringView keyText) {
  Pc1 cipher(keyText);
  std::string plainText;
  plainText.reserve(codedText.size() / 2);
  for (size_t n = 0; n + 1 < codedText.size(); n += 2) {
    auto high = static_cast<unsigned>(static_cast<uint8_t>(codedText[n]) - 'a');
    auto low = static_cast<unsigned>(static_cast<uint8_t>(codedText[n + 1]) - 'a');
    auto q = static_cast<uint8_t>(high * 16 + low);
    auto plain = static_cast<uint8_t>(q ^ cipher.Mask());
    // The plain byte is known only after unmasking, so mixing has to wait until here.
    cipher.Mix(plain);
    if (plain == 0) break;
    plainText.push_back(static_cast<char>(plain));
  }
  return plainText;
}

}  // namespace eolvestra
