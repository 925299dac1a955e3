/*
 * Checks the text that the CLI prints: JSON strings and objects, plain output, and the progress
 * line with its language. The writers get fixed results and a string stream, so their output is
 * compared byte for byte. The progress tests fill an EOLV_PROGRESS by hand and need no transfer,
 * while the locale test changes the environment of the test process itself.
 */
#include "Output.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sstream>

#include "Progress.h"

namespace eolvestra::cli {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonString(""), R"("")");
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(JsonString("<x>\r\n\t</x>"), R"("<x>\r\n\t</x>")");
  // JSON would allow the last of these, DEL, as it is; JsonString escapes it too.
  EXPECT_EQ(JsonString(std::string("\x01\x1f\x7f", 3)), R"("\u0001\u001f\u007f")");
  // The length is given because a plain C string would end at the embedded null.
  EXPECT_EQ(JsonString(std::string("nul\0in", 6)), R"("nul\u0000in")");
  EXPECT_EQ(JsonString("Šiška"), "\"Šiška\"");
}

// An integer output is written as a bare number in JSON, a text output in quotes.
const CallResult kEdi{"isUserEDIEnabled", {{"Result", std::int32_t{-1}}}};
const CallResult kList{"getDocumentList", {{"Result", std::string("<a>\n<b/></a>")}}};
const CallResult kNone{"useSSL", {}};

TEST(WriteJson, OneObjectPerCallOnOneLine) {
  std::ostringstream out;
  WriteJson(out, kEdi);
  WriteJson(out, kList);
  WriteJson(out, kNone);
  EXPECT_EQ(out.str(),
            "{\"method\":\"isUserEDIEnabled\",\"outputs\":{\"Result\":-1}}\n"
            "{\"method\":\"getDocumentList\",\"outputs\":{\"Result\":\"<a>\\n<b/></a>\"}}\n"
            "{\"method\":\"useSSL\",\"outputs\":{}}\n");
}

TEST(WritePlain, EachOutputOnALineAndNothingForACallWithout) {
  std::ostringstream out;
  WritePlain(out, kEdi);
  WritePlain(out, kNone);
  WritePlain(out, kList);
  // The line feed inside the list's text is kept, so one plain output may take several lines; JSON
  // escapes it instead.
  EXPECT_EQ(out.str(), "-1\n<a>\n<b/></a>\n");
}

// Megabits and kilobits per second, as [Mb] and [kb/s] say.
TEST(ProgressLine, UsesTheTransferWindowCaptionsOfTheChosenLanguage) {
  // The totals stay zero, so the line shows neither a share nor a time left.
  EOLV_PROGRESS progress{};
  // Both directions are added: 1500000 octets times 8 are 12.00 megabits. The speeds work alike:
  // 38800 octets are 310.4 kilobits and 250 are 2.0.
  progress.sent = 1000000;
  progress.received = 500000;
  progress.currentSpeed = 38800;  // octets per second
  progress.overallSpeed = 250;
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::Slovenian), progress),
            "Prenešeno: 12.00 [Mb]  Hitrost prenosa: 310.4 [kb/s]  Skupna hitrost: 2.0 [kb/s]");
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::English), progress),
            "Transfered: 12.00 [Mb]  Current speed: 310.4 [kb/s]  Speed: 2.0 [kb/s]");
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::Serbian), progress),
            "Prenešeno: 12.00 [Mb]  Brzina prenosa: 310.4 [kb/s]  Brzina: 2.0 [kb/s]");
}

TEST(ProgressLine, ShowsShareAndTimeLeftAndFitsTheWidth) {
  EOLV_PROGRESS progress{};
  progress.sent = 250000;
  progress.sendTotal = 1000000;
  progress.currentSpeed = 50000;  // 750000 octets left: 15 seconds
  progress.overallSpeed = 50000;
  const ProgressCaptions captions = LoadCaptions(Language::English);
  const std::string full = FormatProgressLine(captions, progress);
  EXPECT_EQ(full,
            "25% 0:15  Transfered: 2.00 [Mb]  Current speed: 400.0 [kb/s]  Speed: 400.0 [kb/s]");
  // Receiving, its own total counts; a cut never splits a field.
  progress.received = 900000;
  // 900000 of 1000000 is 90%, and the 100000 octets left take 2 seconds at 50000 a second. The
  // amount still counts both directions: 1900000 octets are 15.20 megabits.
  progress.receiveTotal = 1000000;
  progress.sent = progress.sendTotal;
  // With the last speed the line would take 82 characters; without it 61, which fits into 79.
  EXPECT_EQ(FormatProgressLine(captions, progress, 79),
            "90% 0:02  Transfered: 15.20 [Mb]  Current speed: 400.0 [kb/s]");
  for (std::size_t width : {79u, 40u, 20u, 5u}) {
    // size() counts octets, and š takes two in UTF-8, so this limit is at least as strict as one
    // in columns.
    EXPECT_LE(FormatProgressLine(LoadCaptions(Language::Slovenian), progress, width).size(), width);
  }
  // With no totals and no speed there is nothing to divide by, and the line begins at the caption,
  // 11 characters with its colon.
  EXPECT_EQ(FormatProgressLine(captions, EOLV_PROGRESS{}, 79).substr(0, 11), "Transfered:");
}

TEST(ProgressLine, LanguageFollowsTheLocale) {
  // A filled LC_ALL wins over LANG, an empty one counts as not set, and a language without
  // captions falls back to Slovenian.
  const struct {
    const char* all;
    const char* lang;
    Language expected;
  } cases[] = {
      {"", "en_GB.UTF-8", Language::English},   {"", "sl_SI.UTF-8", Language::Slovenian},
      {"", "sr_RS@latin", Language::Serbian},   {"en_US.UTF-8", "sl_SI", Language::English},
      {"", "de_DE.UTF-8", Language::Slovenian}, {"", "", Language::Slovenian},
  };
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.all, 1);
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(LanguageFromLocale(), c.expected) << c.all << " " << c.lang;
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LANG");
}

}  // namespace
}  // namespace eolvestra::cli
