// Late binding: names to DISPIDs and calls by DISPID, positional and named.
#include <string>
#include <vector>

#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

EOLV_VARIANT Text(const char16_t* text) {
  EOLV_VARIANT v{};
  v.vt = EOLV_VT_STRING;
  v.strVal = const_cast<char16_t*>(text);
  return v;
}

EOLV_VARIANT Number(int32_t value) {
  EOLV_VARIANT v{};
  v.vt = EOLV_VT_INT32;
  v.intVal = value;
  return v;
}

EOLV_VARIANT Bool(bool value) {
  EOLV_VARIANT v{};
  v.vt = EOLV_VT_BOOL;
  v.boolVal = value ? -1 : 0;
  return v;
}

// Clears what the library put into the variants when the test ends.
struct Cleared {
  std::vector<EOLV_VARIANT*> variants;
  ~Cleared() {
    for (EOLV_VARIANT* v : variants) {
      eolv_VariantClear(v);
    }
  }
};

int32_t DispidOf(void* obj, const char16_t* name) {
  int32_t dispid = 0;
  EXPECT_EQ(eolv_GetIDsOfNames(obj, name, &dispid), 0) << Utf8(name);
  return dispid;
}

class LateBinding : public ServiceStateTest {};

TEST_F(LateBinding, NamesMatchIgnoringCase) {
  Ref<eOlvestraFunc> func = NewFunc();
  Ref<eOlvestraPack> pack = NewPack();
  EXPECT_EQ(DispidOf(func.get(), u"login"), 201);
  EXPECT_EQ(DispidOf(func.get(), u"CHECKguid"), 217);
  EXPECT_EQ(DispidOf(func.get(), u"usetest"), 224);
  EXPECT_EQ(DispidOf(pack.get(), u"GetHalcomIclPackFN"), 210);

  int32_t dispid = 0;
  EXPECT_EQ(eolv_GetIDsOfNames(func.get(), u"setPackFN", &dispid), EOLV_DISP_E_UNKNOWNNAME);
  EXPECT_EQ(dispid, -1);
  EXPECT_EQ(TakeError().description, "IeOlvestraFunc has no method named 'setPackFN'");
  EXPECT_EQ(eolv_GetIDsOfNames(func.get(), nullptr, &dispid), EOLV_DISP_E_UNKNOWNNAME);
}

TEST_F(LateBinding, Dispid216IsNotAMemberBut215And217Work) {
  LoopbackServer server(
      LoopbackServer::InTurn({ReturnReply("version", "9"), ReturnReply("echo", "abc")}));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT result{};
  EXPECT_EQ(eolv_Invoke(func.get(), 216, nullptr, 0, nullptr, &result), EOLV_DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(TakeError().description, "There is no method with DISPID 216 in IeOlvestraFunc");
  EXPECT_EQ(result.vt, EOLV_VT_EMPTY);

  EOLV_VARIANT version[1] = {};
  Cleared clear{{&version[0], &result}};
  ASSERT_EQ(eolv_Invoke(func.get(), 215, version, 1, nullptr, &result), 0)
      << TakeError().description;
  ASSERT_EQ(version[0].vt, EOLV_VT_STRING);
  EXPECT_EQ(Utf8(version[0].strVal), "9");
  EXPECT_EQ(result.vt, EOLV_VT_EMPTY) << "only the coding methods give a value";

  EOLV_VARIANT check[2] = {Text(u"abc"), {}};
  Cleared clearCheck{{&check[1]}};
  ASSERT_EQ(eolv_Invoke(func.get(), 217, check, 2, nullptr, nullptr), 0);
  EXPECT_EQ(Utf8(check[1].strVal), "0");
}

TEST_F(LateBinding, CodingMethodsReturnTheirTextAsTheValue) {
  Ref<eOlvestraFunc> func = NewFunc();
  Out direct;
  ASSERT_EQ(eOlvestraFunc_zakodiraj(func.get(), u"besedilo", u"geslo", direct.ptr()), 0);
  const std::string expected = direct.text();

  EOLV_VARIANT args[2] = {Text(u"besedilo"), Text(u"geslo")};
  EOLV_VARIANT result{};
  Cleared clear{{&result}};
  ASSERT_EQ(eolv_Invoke(func.get(), 218, args, 2, nullptr, &result), 0);
  ASSERT_EQ(result.vt, EOLV_VT_STRING);
  EXPECT_EQ(Utf8(result.strVal), expected);

  // Named, in the other order, and the names in another letter case.
  const char16_t* names[2] = {u"INPASSWORD", u"inText"};
  EOLV_VARIANT named[2] = {Text(u"geslo"), Text(u"besedilo")};
  EOLV_VARIANT namedResult{};
  Cleared clearNamed{{&namedResult}};
  ASSERT_EQ(eolv_Invoke(func.get(), 218, named, 2, names, &namedResult), 0);
  EXPECT_EQ(Utf8(namedResult.strVal), expected);

  // Positional first, then named.
  const char16_t* mixed[2] = {nullptr, u"inPassword"};
  EOLV_VARIANT mixedArgs[2] = {Text(u"besedilo"), Text(u"geslo")};
  EOLV_VARIANT mixedResult{};
  Cleared clearMixed{{&mixedResult}};
  ASSERT_EQ(eolv_Invoke(func.get(), 218, mixedArgs, 2, mixed, &mixedResult), 0);
  EXPECT_EQ(Utf8(mixedResult.strVal), expected);
}

TEST_F(LateBinding, RetvalSlotMayBeGivenToo) {
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT args[3] = {Text(u"abc"), Text(u"pw"), {}};
  EOLV_VARIANT result{};
  Cleared clear{{&args[2], &result}};
  ASSERT_EQ(eolv_Invoke(func.get(), 218, args, 3, nullptr, &result), 0);
  ASSERT_EQ(args[2].vt, EOLV_VT_STRING);
  ASSERT_EQ(result.vt, EOLV_VT_STRING);
  EXPECT_EQ(Utf8(args[2].strVal), Utf8(result.strVal));
  EXPECT_NE(args[2].strVal, result.strVal) << "each variant owns its own text";
}

TEST_F(LateBinding, CallErrorsHaveTheirCodesAndReasons) {
  Ref<eOlvestraFunc> func = NewFunc();
  struct Case {
    std::vector<EOLV_VARIANT> args;
    std::vector<const char16_t*> names;  // empty: positional
    int32_t code;
    std::string description;
  };
  std::vector<Case> cases = {
      {{Text(u"a")}, {}, EOLV_DISP_E_BADPARAMCOUNT, "Missing argument 'inPassword' of zakodiraj"},
      {{Text(u"a"), Text(u"b"), {}, Text(u"d")},
       {},
       EOLV_DISP_E_BADPARAMCOUNT,
       "zakodiraj takes 3 arguments, 4 given"},
      {{Text(u"a"), Text(u"b")},
       {u"inText", u"password"},
       EOLV_DISP_E_NONAMEDARGS,
       "zakodiraj has no parameter named 'password'"},
      {{Text(u"a"), Text(u"b")},
       {u"inText", u"intext"},
       EOLV_DISP_E_NONAMEDARGS,
       "Parameter 'inText' of zakodiraj is given twice"},
      {{Text(u"a"), Text(u"b")},
       {u"inText", nullptr},
       EOLV_DISP_E_NONAMEDARGS,
       "A positional argument follows a named one in the call of zakodiraj"},
  };
  for (Case& c : cases) {
    EOLV_VARIANT result{};
    EXPECT_EQ(eolv_Invoke(func.get(), 218, c.args.data(), static_cast<uint32_t>(c.args.size()),
                          c.names.empty() ? nullptr : c.names.data(), &result),
              c.code)
        << c.description;
    EXPECT_EQ(TakeError().description, c.description);
    EXPECT_EQ(result.vt, EOLV_VT_EMPTY);
  }
}

TEST_F(LateBinding, FailingMethodGivesExceptionWithTheRecord) {
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT args[1] = {Text(u"maybe")};
  EXPECT_EQ(eolv_Invoke(func.get(), 223, args, 1, nullptr, nullptr), EOLV_DISP_E_EXCEPTION);
  ErrorInfo error = TakeError();
  EXPECT_EQ(error.description, "'maybe' is not a valid boolean value");
  EXPECT_EQ(error.source, "eOlvestraSOAP.eOlvestraFunc");
}

TEST_F(LateBinding, ArgumentsAreConvertedToTheParameterType) {
  // A bool for a text parameter reads as True / False, a number as its decimal text.
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT on[1] = {Bool(true)};
  ASSERT_EQ(eolv_Invoke(func.get(), 223, on, 1, nullptr, nullptr), 0);
  EXPECT_TRUE(UseSSL());
  EOLV_VARIANT zero[1] = {Number(0)};
  ASSERT_EQ(eolv_Invoke(func.get(), 223, zero, 1, nullptr, nullptr), 0);
  EXPECT_FALSE(UseSSL());

  // A text for the long and bool parameters of receiveDocumentCommit.
  LoopbackServer server(LoopbackServer::Always(ReturnReply("receiveDocumentCommit", "ok")));
  PointAt(server);
  EOLV_VARIANT commit[2] = {Text(u"12"), Text(u"true")};
  ASSERT_EQ(eolv_Invoke(func.get(), 206, commit, 2, nullptr, nullptr), 0)
      << TakeError().description;
  const std::string body = RequestBody(server.Requests().at(0));
  EXPECT_NE(body.find(">12</docid>"), std::string::npos) << body;
  EXPECT_NE(body.find(">true</isArchived>"), std::string::npos) << body;

  EOLV_VARIANT bad[2] = {Text(u"twelve"), Bool(false)};
  EXPECT_EQ(eolv_Invoke(func.get(), 206, bad, 2, nullptr, nullptr), EOLV_DISP_E_TYPEMISMATCH);
  EXPECT_EQ(TakeError().description,
            "Type mismatch in argument 'docId' of receiveDocumentCommit: 'twelve' is not a 32-bit "
            "integer");
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(LateBinding, IntegerOutputComesBackInItsSlot) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("isUserEDIEnabled", "1")));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT args[4] = {Text(u"u"), Text(u"p"), Text(u"SI1"), {}};
  ASSERT_EQ(eolv_Invoke(func.get(), 220, args, 4, nullptr, nullptr), 0) << TakeError().description;
  EXPECT_EQ(args[3].vt, EOLV_VT_INT32);
  EXPECT_EQ(args[3].intVal, 1);
}

TEST_F(LateBinding, PackMethodsByName) {
  Ref<eOlvestraPack> pack = NewPack();
  const char16_t* names[1] = {u"PACKfn"};
  EOLV_VARIANT args[1] = {Text(u"/nonexistent-folder/out.zip")};
  EXPECT_EQ(eolv_Invoke(pack.get(), DispidOf(pack.get(), u"getPackFN"), args, 1, names, nullptr),
            EOLV_DISP_E_EXCEPTION);
  // The target is created before the pack is looked for: its folder's absence is the failure.
  EXPECT_EQ(TakeError().description,
            "Cannot create file \"/nonexistent-folder/out.zip\". No such file or directory");
}

TEST(VariantClear, FreesLibraryStringsAndEmptiesTheVariant) {
  EOLV_VARIANT v{};
  eolv_VariantClear(&v);
  eolv_VariantClear(nullptr);
  EXPECT_EQ(v.vt, EOLV_VT_EMPTY);
  Ref<eOlvestraFunc> func = NewFunc();
  EOLV_VARIANT args[2] = {Text(u"x"), Text(u"y")};
  ASSERT_EQ(eolv_Invoke(func.get(), 219, args, 2, nullptr, &v), 0);
  EXPECT_EQ(v.vt, EOLV_VT_STRING);
  eolv_VariantClear(&v);
  EXPECT_EQ(v.vt, EOLV_VT_EMPTY);
  EXPECT_EQ(v.strVal, nullptr);
}

}  // namespace
}  // namespace eolvestra::test
