/*
 * Checks the ASCII text helpers on literal inputs: parsing a signed 32-bit number, folding case,
 * trimming, and matching UTF-16 text against an 8-bit name. Characters outside ASCII are expected
 * to stay unfolded, whatever letter a code page makes of them.
 */
#include "platform/base/AsciiText.h"

#include <gtest/gtest.h>

namespace eolvestra::ascii {
namespace {

TEST(AsciiText, ParseInt32TakesOneSignAndDigitsOnly) {
  // An empty optional keeps refused text apart from a parsed zero. The lowest value is spelled
  // -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-3", -3},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5x", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(AsciiText, CaseAndSpaceAreAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("TrUe", "true"));
  EXPECT_FALSE(EqualsIgnoringCase("\xC8", "\xE8"));  // windows-1250 capital and small C caron
  EXPECT_FALSE(EqualsIgnoringCase("true", "tru"));
  EXPECT_EQ(ToLower("Multipart/RELATED; Type=\xC8"), "multipart/related; type=\xC8");
  EXPECT_EQ(ToUpper("c:si1234-abz\xE8"), "C:SI1234-ABZ\xE8");
  EXPECT_EQ(Trim(" \t\r\n x y \n"), "x y");
  // Vertical tab and form feed stay, though isspace counts them as space.
  EXPECT_EQ(Trim("\v x \f"), "\v x \f");
}

// Late binding looks a host's UTF-16 name up in the ASCII tables: only A-Z fold.
TEST(AsciiText, WideTextAgainstAnAsciiName) {
  const struct {
    std::u16string_view text;
    std::string_view name;
    bool equal;
  } cases[] = {
      {u"LOGIN", "login", true},
      {u"sendDocumentFN", "SENDDOCUMENTFN", true},
      {u"", "", true},
      {u"logi", "login", false},
      {u"log\u0130n", "login", false},   // capital I with dot
      {u"\u212Aey", "key", false},       // Kelvin sign
      {u"\u00E8", "\xC8", false},        // small and capital E grave
      {u"l\u0000gin", "login", false},
  };
  // The message prints the narrow name, as a UTF-16 view has no stream output.
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.text, c.name), c.equal) << c.name;
  }
}

}  // namespace
}  // namespace eolvestra::ascii
