/*
 * Checks shell-like splitting of a script's text into lines of words. A table of texts goes
 * through SplitLines and is compared word for word, while separate cases look at line numbers and
 * at the QuotingError for text that ends inside a quote or after a backslash. EndsOpen is tried on
 * text that does or does not need the next stream line, and QuoteWord by splitting its result back
 * into words.
 */
#include "Words.h"

#include <gtest/gtest.h>

namespace eolvestra::cli {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<Words> lines;
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, GivesTheWordsOfEachLine) {
  std::vector<Words> got;
  for (const Line& line : SplitLines(GetParam().text)) got.push_back(line.words);
  EXPECT_EQ(got, GetParam().lines);
}

// In double quotes a backslash is dropped only before a quote, backslash, dollar or backtick, so
// \n there stays two characters. A # starts a comment only at the start of a word: a#b is kept
// whole.
INSTANTIATE_TEST_SUITE_P(
    Quoting, SplitLinesTest,
    testing::Values(
        SplitCase{"Blanks", "  login\tana  secret \n", {{"login", "ana", "secret"}}},
        SplitCase{"SingleQuotesKeepEverything",
                  R"(sendDocument 'a "b" \n $x' 1)",
                  {{"sendDocument", R"(a "b" \n $x)", "1"}}},
        SplitCase{"DoubleQuoteEscapes",
                  R"(zakodiraj "say \"hi\" \\ \$HOME \`x\` \n" pw)",
                  {{"zakodiraj", R"(say "hi" \ $HOME `x` \n)", "pw"}}},
        SplitCase{"EmptyWords", "getDocumentList '' \"\"", {{"getDocumentList", "", ""}}},
        SplitCase{"BackslashOutsideQuotes", R"(a\ b \'c \\)", {{"a b", "'c", "\\"}}},
        SplitCase{"AdjacentPiecesJoin", R"(pre'mid dle'"end")", {{"premid dleend"}}},
        SplitCase{"Comments",
                  "# a comment\nversion # trailing\nzakodiraj a#b x\n",
                  {{"version"}, {"zakodiraj", "a#b", "x"}}},
        SplitCase{"CrLfLineEnds", "version\r\nlogin a b\r\n", {{"version"}, {"login", "a", "b"}}},
        SplitCase{"QuotedLineEndStaysInTheWord",
                  "sendDocument 'line1\nline2' 0\nversion",
                  {{"sendDocument", "line1\nline2", "0"}, {"version"}}},
        SplitCase{"BackslashJoinsLines", "login ana \\\n  secret\n", {{"login", "ana", "secret"}}},
        SplitCase{"EmptyLinesLeftOut", "\n\n  \nversion\n\n", {{"version"}}},
        SplitCase{"NothingAtAll", "", {}},
        SplitCase{"Utf8Untouched",
                  "findELocations 'Ljubljana Šiška'",
                  {{"findELocations", "Ljubljana Šiška"}}}),
    [](const testing::TestParamInfo<SplitCase>& p) { return p.param.name; });

TEST(SplitLines, NumbersLinesFromWhereTheyStart) {
  const auto lines = SplitLines("\n# x\nversion\nsendDocument 'a\nb' 0\n\nlogin a \\\nb\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[1].number, 4);
  EXPECT_EQ(lines[2].number, 7);
}

TEST(SplitLines, OpenQuotesAndTrailingBackslashNameTheLine) {
  const struct {
    std::string text;
    // An open quote is reported at the line it stands on, 3 in the second case although the text
    // runs on. A backslash before the last line end gives the line after it, 2 in the last case.
    int line;
    std::string reason;
  } cases[] = {
      {"version\nlogin 'ana secret\n", 2, "unterminated single quote"},
      {"version\n\nlogin \"ana\n\n", 3, "unterminated double quote"},
      {"version\nlogin ana\\", 2, "backslash at the end of the text"},
      {"login ana \\\n", 2, "backslash at the end of the text"},
  };
  for (const auto& c : cases) {
    try {
      SplitLines(c.text);
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const QuotingError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_EQ(e.reason(), c.reason) << c.text;
    }
  }
}

TEST(EndsOpen, TellsWhenAStreamLineNeedsTheNext) {
  EXPECT_FALSE(EndsOpen("version\n"));
  EXPECT_FALSE(EndsOpen("zakodiraj 'a b' c\n"));
  EXPECT_FALSE(EndsOpen("zakodiraj a\\\\\n"));  // an escaped backslash, then the end
  EXPECT_TRUE(EndsOpen("zakodiraj 'a\n"));
  EXPECT_TRUE(EndsOpen("zakodiraj \"a\n"));
  EXPECT_TRUE(EndsOpen("login ana \\\n"));
}

TEST(QuoteWord, SplitsBackToTheSameWord) {
  // Unquoted, the empty word would vanish, a\nb would end the line and #hash would start a
  // comment.
  const Words words{"",     "plain", "two words", "it's",     "'''",  "\"q\" \\ $x `y`",
                    "a\nb", "#hash", "+",         "--name=v", "Šiška"};
  std::string line = "m";
  for (const std::string& w : words) line.append(" ").append(QuoteWord(w));
  const auto lines = SplitLines(line);
  ASSERT_EQ(lines.size(), 1u);
  Words expected{"m"};
  expected.insert(expected.end(), words.begin(), words.end());
  EXPECT_EQ(lines[0].words, expected);
}

}  // namespace
}  // namespace eolvestra::cli
