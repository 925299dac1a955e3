#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "platform/os/AnsiText.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

// Whatever the C interface can change between two tests, Reset() puts back.
TEST(LibraryState, ResetRestoresEveryLoadValue) {
  // SetCaBundle refuses a path that is not a readable file, so the bundle needs one that exists;
  // what it holds does not matter here.
  const std::string readableFile = std::string(EOLV_TEST_DATA) + "/pack/infozip_pack.zip";
  SetSessionGuid("G-1");
  SetUseSSL(true);
  SetUseTest(true);
  SetServiceHosts("prod.example:1", "test.example:2");
  SetEndpointAddress(ServiceEndpointUrl(true, true));
  SetCaBundle(readableFile);
  SetConnectTimeout(5);
  SetStallTimeout(6);
  SetProgressHandler([](const TransferProgress&) { return true; });
  ansi::SetCodePage("ISO-8859-2");

  LibraryState::Reset();

  EXPECT_EQ(SessionGuid(), "");
  EXPECT_EQ(EndpointAddress(), "");
  EXPECT_FALSE(UseSSL());
  EXPECT_FALSE(UseTest());
  EXPECT_EQ(ProductionHost(), settings::kProductionHost);
  EXPECT_EQ(TestHost(), settings::kTestHost);
  EXPECT_EQ(CaBundle(), "");
  EXPECT_EQ(ConnectTimeout(), kDefaultConnectTimeoutSeconds);
  EXPECT_EQ(StallTimeout(), kDefaultStallTimeoutSeconds);
  // The result tells whether a handler was in place before this call, so false shows that Reset
  // dropped the one set above.
  EXPECT_FALSE(SetProgressHandler({}));
  EXPECT_EQ(ansi::CodePage(), settings::kDefaultCodePage);
}

}  // namespace
}  // namespace eolvestra::test
