#include "platform/XmlEncodings.h"

#include <libxml/encoding.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CodePage.h"

namespace eolvestra::xml {
namespace {

// The code pages libxml2 lacks without iconv; it has the ISO-8859 family built in.
constexpr std::string_view kEncodings[] = {
    "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258", "KOI8-R",       "KOI8-U",
    "IBM437",       "IBM850",       "IBM852",       "IBM866",
};
constexpr std::size_t kCount = std::size(kEncodings);

// Both directions of one code page. Bytes the code page leaves undefined are errors here,
// as they are for iconv on Linux: a document must not read differently on the two systems.
struct Tables {
  ansi::ByteCharacters toWide{};
  std::array<unsigned char, 0x10000> fromWide{};  // 0: not in the code page
};

const Tables* TablesOf(std::size_t index) {
  static std::array<std::once_flag, kCount> once;
  static std::array<std::unique_ptr<Tables>, kCount> tables;
  std::call_once(once[index], [index] {
    auto built = std::make_unique<Tables>();
    try {
      built->toWide = ansi::SystemCodePage(kEncodings[index]);
    } catch (...) {
      return;  // a code page this system lacks: every byte above ASCII fails
    }
    for (int b = 1; b < 256; ++b) {
      if (built->toWide[b] != 0 && built->fromWide[built->toWide[b]] == 0) {
        built->fromWide[built->toWide[b]] = static_cast<unsigned char>(b);
      }
    }
    tables[index] = std::move(built);
  });
  return tables[index].get();
}

// libxml2's contract: convert as much as fits, report what was used in *inlen and made in
// *outlen; -2 for input that cannot be converted.
int Decode(const Tables* tables, unsigned char* out, int* outlen, const unsigned char* in,
           int* inlen) {
  int used = 0, made = 0;
  int result = 0;
  for (; used < *inlen; ++used) {
    const unsigned char byte = in[used];
    const char16_t c = byte == 0 ? 0 : tables ? tables->toWide[byte] : 0;
    if (byte != 0 && c == 0) {
      result = -2;
      break;
    }
    const int need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (made + need > *outlen) break;
    if (need == 1) {
      out[made++] = static_cast<unsigned char>(c);
    } else if (need == 2) {
      out[made++] = static_cast<unsigned char>(0xC0 | (c >> 6));
      out[made++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      out[made++] = static_cast<unsigned char>(0xE0 | (c >> 12));
      out[made++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[made++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  *inlen = used;
  *outlen = made;
  return result < 0 ? result : made;
}

// UTF-8 in; a character outside the code page is an error, which makes libxml2 write it as
// a character reference.
int Encode(const Tables* tables, unsigned char* out, int* outlen, const unsigned char* in,
           int* inlen) {
  int used = 0, made = 0;
  int result = 0;
  while (used < *inlen && made < *outlen) {
    const unsigned char lead = in[used];
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    if (used + length > *inlen) break;  // the rest comes with the next call
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) c = (c << 6) | (in[used + k] & 0x3F);
    const unsigned char byte = c < 0x80                ? static_cast<unsigned char>(c)
                               : c < 0x10000 && tables ? tables->fromWide[c]
                                                       : 0;
    if (c != 0 && byte == 0) {
      result = -2;
      break;
    }
    out[made++] = byte;
    used += length;
  }
  *inlen = used;
  *outlen = made;
  return result < 0 ? result : made;
}

// libxml2's handlers take no context, so each code page gets its own pair of functions.
template <std::size_t I>
int DecodeAt(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Decode(TablesOf(I), out, outlen, in, inlen);
}
template <std::size_t I>
int EncodeAt(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Encode(TablesOf(I), out, outlen, in, inlen);
}

template <std::size_t... I>
void RegisterAll(std::index_sequence<I...>) {
  (xmlNewCharEncodingHandler(std::string(kEncodings[I]).c_str(), &DecodeAt<I>, &EncodeAt<I>), ...);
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
