/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page. The conversions take no
 * code page argument: the last successful SetCodePage decides, and that setting outlives a test.
 * Tests that switch it therefore end by setting windows-1250 again, which the other tests count
 * on.
 */
#include "platform/os/AnsiText.h"

#include <gtest/gtest.h>

#include "common/Failure.h"
#include "platform/base/Errors.h"

namespace eolvestra::ansi {
namespace {

struct WideCase {
  const char* name;
  std::u16string wide;
  std::string ansi;  // windows-1250 octets
};

class AnsiWindows1250 : public ::testing::TestWithParam<WideCase> {};

TEST_P(AnsiWindows1250, WideToAnsi) {
  EXPECT_EQ(ToAnsi(GetParam().wide), GetParam().ansi);
}

const WideCase kWideCases[] = {
    {"ascii", u"Invoice 42", "Invoice 42"},
    {"slovenian", u"\u010D\u0161\u017E\u010C\u0160\u017D", "\xE8\x9A\x9E\xC8\x8A\x8E"},
    {"euro", u"\u20AC", "\x80"},
    {"unmappable", u"\u4E2D\u03A9", "??"},
    {"pairedSurrogateIsOneChar", u"a\U0001F600b", "a?b"},
    {"unpairedHigh", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
    {"unpairedLow", std::u16string(1, char16_t(0xDC00)), "?"},
    {"highAtEnd", std::u16string(u"x") + char16_t(0xDBFF), "x?"},
    {"undefinedByteCodePoint", std::u16string(1, char16_t(0x81)), "\x81"},
    {"embeddedNul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
};
// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, AnsiWindows1250, ::testing::ValuesIn(kWideCases),
                         [](const auto& p) { return p.param.name; });

TEST(AnsiText, EveryByteRoundTripsThroughWide) {
  for (const char* codePage : {"windows-1250", "windows-1252", "windows-1253", "ISO-8859-2"}) {
    SetCodePage(codePage);
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::u16string wide = ToWide(all);
    ASSERT_EQ(wide.size(), 256u) << codePage;
    EXPECT_EQ(ToAnsi(wide), all) << codePage;
    // The way back can match only if no two octets share a code point, undefined octets included.
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all) << codePage;
  }
  SetCodePage("windows-1250");
}

// In EBCDIC even letters and digits have other octets: plain ASCII text is converted too.
TEST(AnsiText, CodePageWithOtherAsciiOctetsConvertsAsciiText) {
  SetCodePage("IBM037");
  EXPECT_EQ(AnsiToUtf8("\xC1\xF1"), "A1");
  EXPECT_EQ(Utf8ToAnsi("A1"), "\xC1\xF1");
  EXPECT_NE(AnsiToUtf8("A1"), "A1");
  SetCodePage("windows-1250");
  EXPECT_EQ(AnsiToUtf8("A1"), "A1");
  EXPECT_EQ(Utf8ToAnsi("A1"), "A1");
}

TEST(AnsiText, UndefinedBytesMapToTheirOwnCodePoints) {
  // An unsigned b widens 0x81 to U+0081; a signed char would be extended to U+FF81.
  for (unsigned char b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
    EXPECT_EQ(ToWide(std::string(1, static_cast<char>(b))), std::u16string(1, char16_t(b)));
  }
}

TEST(AnsiText, CodePageSwitchChangesMeaningOfBytes) {
  SetCodePage("ISO-8859-2");
  // The same letter, U+0161, is octet B9 here and 9A in windows-1250.
  EXPECT_EQ(ToWide("\xB9"), u"\u0161");
  SetCodePage("windows-1250");
  EXPECT_EQ(ToWide("\x9A"), u"\u0161");
  EXPECT_EQ(CodePage(), "windows-1250");
}

TEST(AnsiText, BadCodePageIsRefusedAndPreviousKept) {
  // UTF-8 and SHIFT_JIS are real encodings, but they use several octets for some characters.
  for (const char* bad : {"no-such-code-page", "UTF-8", "SHIFT_JIS"}) {
    try {
      SetCodePage(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const Error& e) {
      // The caller's setting is what is wrong.
      EXPECT_EQ(e.Detail().category, FailureCategory::Input) << bad;
    }
    EXPECT_EQ(CodePage(), "windows-1250");
  }
  EXPECT_EQ(test::FailureOf([] { SetCodePage("no-such-code-page"); }).text,
            "Unknown code page \"no-such-code-page\"");
}

TEST(AnsiText, Utf8AndUtf16Conversions) {
  EXPECT_EQ(Utf16ToUtf8(u"\u010D\U0001F600"), "\xC4\x8D\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xC4\x8D\xF0\x9F\x98\x80"), u"\u010D\U0001F600");
  // Overlong, truncated and stray continuation bytes each become one U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF"
                        "b\xE2\x82"
                        "c\x80"),
            u"a\uFFFD\uFFFDb\uFFFD\uFFFDc\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  // C4 8D is U+010D, octet E8 in windows-1250; the stray FF is not valid UTF-8 and ends as a
  // question mark.
  EXPECT_EQ(Utf8ToAnsi("\xC4\x8D\xFF"), "\xE8?");
  EXPECT_EQ(AnsiToUtf8("\xE8"), "\xC4\x8D");
}

}  // namespace
}  // namespace eolvestra::ansi
