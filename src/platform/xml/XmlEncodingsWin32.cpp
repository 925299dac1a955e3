#include "platform/xml/XmlEncodings.h"

#include <libxml/encoding.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/AnsiText.h"
#include "platform/os/CodePage.h"

namespace eolvestra::xml {
namespace {

// The code pages libxml2 lacks without iconv; it has the ISO-8859 family built in.
constexpr std::string_view kEncodings[] = {
    "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "KOI8-R",       "KOI8-U",
    "IBM437",       "IBM850",       "IBM852",       "IBM866",
};
constexpr std::size_t kCount = std::size(kEncodings);

// One code page's characters, made on first use. Bytes the code page leaves undefined are
// errors here, as they are for iconv on Linux: a document must not read differently on the
// two systems. A code page this system lacks leaves every byte undefined.
const ansi::ByteCharacters& CharactersOf(std::size_t index) {
  static std::array<std::once_flag, kCount> once;
  static std::array<ansi::ByteCharacters, kCount> characters{};
  std::call_once(once[index], [index] {
    try {
      characters[index] = ansi::SystemCodePage(kEncodings[index]);
    } catch (...) {
    }
  });
  return characters[index];
}

// libxml2's contract: convert as much as fits, report what was used in *inlen and made in
// *outlen; -2 for input that cannot be converted.
int Decode(const ansi::ByteCharacters& characters, unsigned char* out, int* outlen,
           const unsigned char* in, int* inlen) {
  int used = 0, made = 0;
  int result = 0;
  for (; used < *inlen; ++used) {
    const unsigned char byte = in[used];
    const char16_t c = characters[byte];
    if (byte != 0 && c == 0) {
      result = -2;
      break;
    }
    const std::string utf8 = ansi::Utf16ToUtf8(std::u16string_view(&c, 1));
    if (made + static_cast<int>(utf8.size()) > *outlen) break;
    std::memcpy(out + made, utf8.data(), utf8.size());
    made += static_cast<int>(utf8.size());
  }
  *inlen = used;
  *outlen = made;
  return result < 0 ? result : made;
}

// libxml2's handlers take no context, so each code page gets a function of its own. Only
// reading needs them: documents are always written in UTF-8.
template <std::size_t I>
int DecodeAt(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Decode(CharactersOf(I), out, outlen, in, inlen);
}

template <std::size_t... I>
void RegisterAll(std::index_sequence<I...>) {
  (xmlNewCharEncodingHandler(std::string(kEncodings[I]).c_str(), &DecodeAt<I>, nullptr), ...);
}

}  // namespace

void RegisterCodePageEncodings() {
  RegisterAll(std::make_index_sequence<kCount>());
  for (int page = 1250; page <= 1258; ++page) {
    const std::string number = std::to_string(page);
    xmlAddEncodingAlias(("windows-" + number).c_str(), ("CP" + number).c_str());
  }
}

}  // namespace eolvestra::xml
