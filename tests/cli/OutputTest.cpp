#include "Output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Progress.h"

namespace eolvestra::cli {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonString(""), R"("")");
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(JsonString("<x>\r\n\t</x>"), R"("<x>\r\n\t</x>")");
  EXPECT_EQ(JsonString(std::string("\x01\x1f\x7f", 3)), R"("\u0001\u001f\u007f")");
  EXPECT_EQ(JsonString(std::string("nul\0in", 6)), R"("nul\u0000in")");
  EXPECT_EQ(JsonString("Šiška"), "\"Šiška\"");
}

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
  EXPECT_EQ(out.str(), "-1\n<a>\n<b/></a>\n");
}

TEST(ProgressLine, UsesTheTransferWindowCaptionsOfTheChosenLanguage) {
  EOLV_PROGRESS progress{};
  progress.sent = 1024 * 1024;
  progress.received = 512 * 1024;
  progress.currentSpeed = 310.4 * 1024;
  progress.overallSpeed = 2048;
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::Slovenian), progress),
            "Prenešeno: 1.50 [Mb]  Hitrost prenosa: 310.4 [kb/s]  Skupna hitrost: 2.0 [kb/s]");
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::English), progress),
            "Transfered: 1.50 [Mb]  Current speed: 310.4 [kb/s]  Speed: 2.0 [kb/s]");
  EXPECT_EQ(FormatProgressLine(LoadCaptions(Language::Serbian), progress),
            "Prenešeno: 1.50 [Mb]  Brzina prenosa: 310.4 [kb/s]  Brzina: 2.0 [kb/s]");
}

}  // namespace
}  // namespace eolvestra::cli
