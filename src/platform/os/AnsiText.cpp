#include "platform/os/AnsiText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "BuildSettings.h"
#include "platform/base/Errors.h"
#include "platform/os/CodePage.h"

namespace eolvestra::ansi {
namespace {

constexpr char16_t kReplacement = u'?';
constexpr char32_t kInvalid = 0xFFFD;

// Conversion tables of one single-byte code page, built once from what the system knows of
// it, so that the conversions themselves are plain lookups.
struct CodePageTables {
  std::string name;
  std::array<char16_t, 256> toWide{};
  std::array<unsigned char, 0x10000> fromWide{};  // 0 means "not in the code page"
  bool asciiIdentity = false;  // 0..127 stand for themselves, as in every windows-125x
};

std::unique_ptr<CodePageTables> BuildTables(std::string_view name) {
  const ByteCharacters characters = SystemCodePage(name);
  auto tables = std::make_unique<CodePageTables>();
  tables->name = name;
  std::array<bool, 256> undefined{};
  for (int b = 1; b < 256; ++b) {
    const char16_t wide = characters[b];
    if (wide != 0 && tables->fromWide[wide] == 0) {
      tables->toWide[b] = wide;
      tables->fromWide[wide] = static_cast<unsigned char>(b);
    } else {
      undefined[b] = true;
    }
  }
  // Undefined bytes keep their own value as a code point where that is free (U+0081 for
  // 0x81 in windows-1250), else a private-use one, so no byte is ever lost.
  for (int b = 1; b < 256; ++b) {
    if (!undefined[b]) continue;
    char16_t cp =
        tables->fromWide[b] == 0 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xF700 + b);
    tables->toWide[b] = cp;
    tables->fromWide[cp] = static_cast<unsigned char>(b);
  }
  tables->asciiIdentity = true;
  for (int b = 1; b < 0x80; ++b) {
    if (tables->toWide[b] != b || tables->fromWide[b] != b) tables->asciiIdentity = false;
  }
  return tables;
}

struct State {
  std::shared_mutex mutex;
  std::shared_ptr<const CodePageTables> tables;
  // Mirrors tables->asciiIdentity (-1 before the first tables), written under the lock, so
  // that the common ASCII case needs neither the lock nor the tables.
  std::atomic<int> asciiIdentity{-1};
};

State& Current() {
  static State state;
  return state;
}

std::shared_ptr<const CodePageTables> Tables() {
  State& state = Current();
  {
    std::shared_lock lock(state.mutex);
    if (state.tables) return state.tables;
  }
  std::unique_lock lock(state.mutex);
  if (!state.tables) {
    state.tables = BuildTables(settings::kDefaultCodePage);
    state.asciiIdentity.store(state.tables->asciiIdentity ? 1 : 0, std::memory_order_release);
  }
  return state.tables;
}

bool KeepsAscii() {
  int known = Current().asciiIdentity.load(std::memory_order_acquire);
  if (known < 0) known = Tables()->asciiIdentity ? 1 : 0;
  return known == 1;
}

bool IsHigh(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes one code point from UTF-16 at i, advancing i; unpaired surrogates give kInvalid.
char32_t NextUtf16(std::u16string_view s, size_t& i) {
  char16_t c = s[i++];
  if (IsHigh(c) && i < s.size() && IsLow(s[i])) {
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  }
  return (IsHigh(c) || IsLow(c)) ? kInvalid : c;
}

// Decodes one code point from UTF-8 at i, advancing i; malformed input gives kInvalid and
// skips one byte.
char32_t NextUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 1) return s[i++] & 0x7F;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kInvalid;
  }
  char32_t cp = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Names and most values are plain ASCII, which both encodings share with such code pages.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ToAnsiChar(const CodePageTables& t, char32_t cp) {
  if (cp == 0) return '\0';
  if (cp > 0xFFFF) return static_cast<char>(kReplacement);
  unsigned char b = t.fromWide[cp];
  return b == 0 ? static_cast<char>(kReplacement) : static_cast<char>(b);
}

}  // namespace

AnsiString ToAnsi(std::u16string_view wide) {
  auto tables = Tables();
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) out.push_back(ToAnsiChar(*tables, NextUtf16(wide, i)));
  return out;
}

std::u16string ToWide(AnsiStringView ansi) {
  auto tables = Tables();
  std::u16string out(ansi.size(), u'\0');
  for (size_t i = 0; i < ansi.size(); ++i) {
    out[i] = tables->toWide[static_cast<unsigned char>(ansi[i])];
  }
  return out;
}

void SetCodePage(std::string_view name) {
  std::shared_ptr<const CodePageTables> tables = BuildTables(name);
  State& state = Current();
  std::unique_lock lock(state.mutex);
  state.asciiIdentity.store(tables->asciiIdentity ? 1 : 0, std::memory_order_release);
  state.tables = std::move(tables);
}

std::string CodePage() {
  return Tables()->name;
}

Utf8String Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) AppendUtf8(out, NextUtf16(wide, i));
  return out;
}

std::u16string Utf8ToUtf16(Utf8StringView utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf16(out, NextUtf8(utf8, i));
  return out;
}

bool IsSameInUtf8(AnsiStringView text) {
  return IsAscii(text) && KeepsAscii();
}

Utf8String AnsiToUtf8(AnsiStringView ansi) {
  if (IsSameInUtf8(ansi)) return std::string(ansi);
  auto tables = Tables();
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char b : ansi) AppendUtf8(out, tables->toWide[b]);
  return out;
}

AnsiString Utf8ToAnsi(Utf8StringView utf8) {
  if (IsSameInUtf8(utf8)) return std::string(utf8);
  auto tables = Tables();
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = NextUtf8(utf8, i);
    out.push_back(cp == kInvalid ? static_cast<char>(kReplacement) : ToAnsiChar(*tables, cp));
  }
  return out;
}

}  // namespace eolvestra::ansi
