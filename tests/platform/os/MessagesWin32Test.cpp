// Where messages go on Windows when no handler is set: a message box, unless the target
// setting (EOLVESTRA_MESSAGES at load, SetMessageTarget later) names stderr, none or a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/TempDir.h"
#include "platform/os/FileAccess.h"
#include "platform/os/Messages.h"

namespace eolvestra {
namespace {

TEST(MessagesWin32, TheTargetSettingDecidesWhereTheDefaultGoes) {
  // The test driver starts every program with EOLVESTRA_MESSAGES=stderr.
  ASSERT_STREQ(std::getenv("EOLVESTRA_MESSAGES"), "stderr");
  testing::internal::CaptureStderr();
  ShowMessage("read at load");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "read at load\n");

  test::TempDir dir;
  const auto file = dir.path() / u8"sporo\u010Dila.txt";  // a wide-character path
  SetMessageTarget(Utf8Of(file));
  // A file's lines end in CR LF, also inside a message of several lines.
  ShowMessage("first");
  ShowMessage("Ra\xC4\x8Dun\nline two\r\nthree");
  const std::string written = "first\r\nRa\xC4\x8Dun\r\nline two\r\nthree\r\n";
  EXPECT_EQ(test::ReadFile(file), written);

  SetMessageTarget("none");
  testing::internal::CaptureStderr();
  ShowMessage("dropped");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(test::ReadFile(file), written);
  SetMessageTarget("stderr");
}

}  // namespace
}  // namespace eolvestra
