/*
 * Checks how ParseCalls turns a flat list of command-line words into calls, each with a method,
 * positional words and named values. Accepted chains are compared field by field, refused ones by
 * a fragment of the UsageError text. The words go straight into the parser, so no process is
 * started here.
 */
#include "Calls.h"

#include <gtest/gtest.h>

#include "Errors.h"

namespace eolvestra::cli {
namespace {

using Words = std::vector<std::string>;
using Named = std::vector<std::pair<std::string, std::string>>;

TEST(ParseCalls, SplitsAChainAtLonePlusSigns) {
  const auto calls = ParseCalls(
      {"login", "ana", "--password=s=cret", "+", "version", "+", "zakodiraj", "a+b", "+x"});
  // Two lone plus signs separate three calls. In "a+b" and "+x" the plus is part of a longer word,
  // so it separates nothing.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, "login");
  EXPECT_EQ(calls[0].positional, Words{"ana"});
  // The first equals sign ends the name and later ones belong to the value: "--password=s=cret"
  // gives password and "s=cret".
  EXPECT_EQ(calls[0].named, (Named{{"password", "s=cret"}}));
  EXPECT_EQ(calls[1].method, "version");
  EXPECT_TRUE(calls[1].positional.empty());
  EXPECT_EQ(calls[2].positional, (Words{"a+b", "+x"}));
}

TEST(ParseCalls, NamedValuesMayBeEmptyAndKeepTheirOrder) {
  const auto calls = ParseCalls({"getDocumentList", "--filterXml=", "--taxNumber=123"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].named, (Named{{"filterXml", ""}, {"taxNumber", "123"}}));
}

TEST(ParseCalls, AfterADoubleDashEveryWordIsPositionalUpToThePlus) {
  const auto calls =
      ParseCalls({"zakodiraj", "--", "--not-a-name", "--", "+", "odkodiraj", "--inText=x", "-"});
  ASSERT_EQ(calls.size(), 2u);
  // The first double dash is dropped and the second is an ordinary word. The plus ends its effect,
  // so "--inText=x" in the next call is a named value again.
  EXPECT_EQ(calls[0].positional, (Words{"--not-a-name", "--"}));
  EXPECT_TRUE(calls[0].named.empty());
  EXPECT_EQ(calls[1].named, (Named{{"inText", "x"}}));
  EXPECT_EQ(calls[1].positional, Words{"-"});
}

TEST(ParseCalls, SingleDashWordsAndNegativeNumbersArePositional) {
  const auto calls = ParseCalls({"receiveDocumentCommit", "-1", "-x", "-"});
  EXPECT_EQ(calls[0].positional, (Words{"-1", "-x", "-"}));
}

TEST(ParseCalls, RefusesMalformedChains) {
  const struct {
    Words words;
    const char* fragment;
  } cases[] = {
      {{"+", "version"}, "empty call before '+'"},
      {{"version", "+", "+", "version"}, "empty call before '+'"},
      {{"version", "+"}, "empty call after '+'"},
      {{"--json", "version"}, "expected a method name"},
      {{"login", "--userName", "ana"}, "needs a value, as --NAME=VALUE"},
      {{"login", "--=ana"}, "without a name"},
  };
  for (const auto& c : cases) {
    try {
      ParseCalls(c.words);
      // Reached when nothing was thrown; the loop still tries the remaining cases.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.words);
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(ParseCalls, NoWordsNoCalls) {
  EXPECT_TRUE(ParseCalls({}).empty());
}

}  // namespace
}  // namespace eolvestra::cli
