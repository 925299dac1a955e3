/*
 * Fixes the coded form that CodeText writes and DecodeText reads back: two letters from a to p for
 * each octet of text, one letter per four bits. Literal vectors hold the format still, while the
 * other tests cover round trips, key length and irregular input.
 */
#include "support/Kodiranje.h"

#include <gtest/gtest.h>

#include <random>

namespace eolvestra {
namespace {

bool OnlyLettersAtoP(const std::string& s) {
  return s.find_first_not_of("abcdefghijklmnop") == std::string::npos;
}

TEST(Kodiranje, EmptyTextsGiveEmpty) {
  EXPECT_EQ(CodeText("", "key"), "");
  EXPECT_EQ(DecodeText("", "key"), "");
  // One letter is half a pair and gives no octet.
  EXPECT_EQ(DecodeText("a", "key"), "");
}

TEST(Kodiranje, KnownVectors) {
  // Worked out by hand from the cipher's definition; a change here breaks every stored
  // coded text.
  struct {
    std::string text, key, coded;
  } cases[] = {{"A", "", "cf"},
               {"A", std::string(16, '\0'), "cf"},
               {"Geslo123", "tajno", "hgfhoafjolclamci"},
               {"Ra\xE8un",
                "geslo"
                "q7v4k2",
                "ljkhiigbnn"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CodeText(c.text, c.key), c.coded) << c.text;
    EXPECT_EQ(DecodeText(c.coded, c.key), c.text) << c.coded;
  }
}

TEST(Kodiranje, RoundTripsAndIsDeterministic) {
  std::mt19937 rng(7);
  for (size_t length : {1u, 2u, 15u, 16u, 17u, 255u, 16500u, 40000u}) {
    std::string text(length, '\0');
    // Octets run from 1 to 255, since decoded text ends at the first zero and a zero here would
    // break the round trip.
    for (auto& c : text) c = static_cast<char>(1 + rng() % 255);
    std::string coded = CodeText(text,
                                 "password"
                                 "q7v4k2");
    EXPECT_EQ(coded.size(), 2 * length);
    EXPECT_TRUE(OnlyLettersAtoP(coded));
    EXPECT_EQ(DecodeText(coded,
                         "password"
                         "q7v4k2"),
              text)
        << length;
  }
}

TEST(Kodiranje, KeyIsTruncatedAtSixteenBytesAndAtZero) {
  const std::string text = "Ra\xE8un 2026/001";
  EXPECT_EQ(CodeText(text, "0123456789abcdefXYZ"), CodeText(text, "0123456789abcdef"));
  // The keys differ in their sixteenth octet, the last one that counts.
  EXPECT_NE(CodeText(text, "0123456789abcdeX"), CodeText(text, "0123456789abcdef"));
  EXPECT_EQ(CodeText(text, std::string("abc\0def", 7)), CodeText(text, "abc"));
  EXPECT_NE(DecodeText(CodeText(text, "one"), "two"), text);
}

TEST(Kodiranje, CommonPrefixGivesCommonLetters) {
  std::string a = CodeText("invoice-A-tail", "k");
  std::string b = CodeText("invoice-B-tail", "k");
  // The shared "invoice-" is eight octets, so sixteen letters agree; the ninth octet, A or B,
  // gives the differing pair at 16.
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a.substr(16, 2), b.substr(16, 2));
}

TEST(Kodiranje, OddLengthAndForeignLetters) {
  std::string coded = CodeText("abc", "k");
  EXPECT_EQ(DecodeText(coded + "j", "k"), "abc");
  // Letters outside a..p decode by the fixed formula modulo 256 instead of failing.
  std::string foreign = "zz";
  // For "zz" this is 25 * 16 + 25 = 425, and 425 % 256 = 169, or 0xA9. The ordinary pair for that
  // value is "kj", so both must decode alike.
  unsigned q = (('z' - 'a') * 16 + ('z' - 'a')) % 256;
  std::string expectedFirst = DecodeText(
      std::string(1, static_cast<char>('a' + (q >> 4))) + static_cast<char>('a' + (q & 15)), "k");
  EXPECT_EQ(DecodeText(foreign, "k"), expectedFirst);
}

TEST(Kodiranje, DecodedTextEndsAtZeroByte) {
  std::string coded = CodeText(std::string("ab\0cd", 5), "k");
  EXPECT_EQ(DecodeText(coded, "k"), "ab");
}

}  // namespace
}  // namespace eolvestra
