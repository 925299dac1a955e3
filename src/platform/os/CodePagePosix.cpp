/*
 * Asks iconv which UTF-16 unit each byte of a named code page stands for. SystemCodePage opens a
 * converter, refuses names iconv does not know and pages that join bytes into one character, then
 * converts the bytes 1 to 255 one at a time. One handle serves all these conversions, so Convert
 * resets it first.
 */
#include <iconv.h>

#include <string>

#include "platform/base/Errors.h"
#include "platform/os/CodePage.h"

namespace eolvestra::ansi {
namespace {

struct IconvHandle {
  iconv_t handle;
  explicit IconvHandle(const std::string& from) : handle(iconv_open("UTF-16LE", from.c_str())) {}
  ~IconvHandle() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool valid() const { return handle != reinterpret_cast<iconv_t>(-1); }

  // Converts the bytes; returns the UTF-16 units, or an empty result when the input is not
  // valid in the code page.
  std::u16string Convert(std::string_view bytes) const {
    // Puts the shared converter back in its initial state, so that input cut short in an earlier
    // call cannot affect this one.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes);
    char out[16];
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // The second call flushes: some converters hold a character back in case a combining one
    // follows, and it would be missing from the result.
    if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        iconv(handle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      return {};
    }
    std::u16string result;
    for (const char* p = out; p + 1 < outPtr; p += 2) {
      result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                             (static_cast<unsigned char>(p[1]) << 8)));
    }
    return result;
  }
};

// A multi-byte code page decodes some pair of high bytes as one character.
bool IsMultiByte(const IconvHandle& conv) {
  static constexpr std::string_view pairs[] = {"\xC4\x8D", "\x82\xA0", "\xA4\xA1", "\xE3\x81"};
  // A single-byte page gives two units for a pair, or none when it rejects a byte; one unit means
  // the bytes were joined.
  for (auto pair : pairs) {
    if (conv.Convert(pair).size() == 1) return true;
  }
  return false;
}

}  // namespace

ByteCharacters SystemCodePage(std::string_view name) {
  IconvHandle conv{std::string(name)};
  if (!conv.valid()) {
    throw Error("Unknown code page \"" + std::string(name) + "\"", FailureCategory::Input);
  }
  if (IsMultiByte(conv)) {
    throw Error("Code page \"" + std::string(name) + "\" is not a single-byte code page",
                FailureCategory::Input);
  }
  ByteCharacters characters{};
  for (int b = 1; b < 256; ++b) {
    std::u16string wide = conv.Convert(std::string(1, static_cast<char>(b)));
    if (wide.size() == 1) characters[b] = wide[0];
  }
  return characters;
}

}  // namespace eolvestra::ansi
