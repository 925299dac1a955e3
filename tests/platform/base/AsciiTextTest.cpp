#include "platform/base/AsciiText.h"

#include <gtest/gtest.h>

namespace eolvestra::ascii {
namespace {

TEST(AsciiText, ParseInt32TakesOneSignAndDigitsOnly) {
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
  EXPECT_EQ(Trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(Trim("\v x \f"), "\v x \f");
}

}  // namespace
}  // namespace eolvestra::ascii
