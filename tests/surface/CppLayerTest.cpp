// The header-only C++ layer over the C interface.
#include "eOlvestraSOAP/eOlvestraSOAP.hpp"

#include <string>
#include <vector>

#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

using CppLayer = ServiceStateTest;

TEST_F(CppLayer, TextsAreUtf8BothWays) {
  eOlvestraSOAP::Function func;
  const std::string text = "Žiga plača 5 € 😀";
  const std::string coded = func.zakodiraj(text, "geslo");
  EXPECT_NE(coded, text);
  // Characters outside the 8-bit code page do not survive the library's 8-bit text.
  EXPECT_EQ(func.odkodiraj(coded, "geslo"), "Žiga plača 5 € ?");
  EXPECT_EQ(eOlvestraSOAP::detail::ToUtf8(eOlvestraSOAP::detail::ToUtf16(text).c_str()), text);
  EXPECT_EQ(eOlvestraSOAP::detail::ToUtf16("a\xff"
                                           "b"),
            u"a\uFFFDb");
}

TEST_F(CppLayer, FailureThrowsWithCodeAndRecord) {
  eOlvestraSOAP::Function func;
  try {
    func.useTest("perhaps");
    FAIL() << "no exception";
  } catch (const eOlvestraSOAP::Error& error) {
    EXPECT_EQ(error.code(), kUnexpected);
    EXPECT_STREQ(error.what(), "'perhaps' is not a valid boolean value");
    EXPECT_EQ(error.source(), "eOlvestraSOAP.eOlvestraFunc");
    EXPECT_EQ(error.iid(), "{545ED7D4-65BC-4DE9-906A-51400F15B974}");
  }
  eOlvestraSOAP::Pack pack;
  EXPECT_THROW(pack.getHalcomIclPackFN("/nonexistent/p.zip"), eOlvestraSOAP::Error);
}

TEST_F(CppLayer, ServiceCallsReturnTheirOutputs) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("version", "3.1"), ReturnReply("isUserEDIEnabled", "2"),
                              ReturnReply("echo", "x")}));
  PointAt(server);
  eOlvestraSOAP::Function func;
  EXPECT_EQ(func.version(), "3.1");
  EXPECT_EQ(func.isUserEDIEnabled("u", "p", "SI1"), 2);
  EXPECT_EQ(func.checkGUID("x"), "0");
}

TEST_F(CppLayer, InvokeByNameGivesOutputsAndValue) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("echo", "other")));
  PointAt(server);
  eOlvestraSOAP::Function func;
  EXPECT_EQ(func.invoke("CheckGuid", {"mine", ""}), std::vector<std::string>{"-1"});
  const std::vector<std::string> coded = func.invoke("zakodiraj", {"abc", "pw"});
  ASSERT_EQ(coded.size(), 1u);
  EXPECT_EQ(coded[0], func.zakodiraj("abc", "pw"));
  try {
    func.invoke("nothing", {});
    FAIL() << "no exception";
  } catch (const eOlvestraSOAP::Error& error) {
    EXPECT_EQ(error.code(), EOLV_DISP_E_UNKNOWNNAME);
  }
}

TEST_F(CppLayer, CopiesShareOneObjectAndCountedObjectsHoldTheLibrary) {
  ASSERT_TRUE(eOlvestraSOAP::CanUnloadNow());
  {
    eOlvestraSOAP::Pack counted = eOlvestraSOAP::Pack::Create();
    eOlvestraSOAP::Pack copy = counted;
    EXPECT_EQ(copy.handle(), counted.handle());
    EXPECT_FALSE(eOlvestraSOAP::CanUnloadNow());
    eOlvestraSOAP::Pack moved = std::move(copy);
    EXPECT_EQ(moved.handle(), counted.handle());
  }
  EXPECT_TRUE(eOlvestraSOAP::CanUnloadNow());
  eOlvestraSOAP::Function plain;
  EXPECT_TRUE(eOlvestraSOAP::CanUnloadNow());
}

}  // namespace
}  // namespace eolvestra::test
