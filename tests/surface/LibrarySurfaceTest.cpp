// Creation, reference counting, the live-object count, the error record and the
// description of both interfaces, all through the C interface.
#include <set>
#include <string>

#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

TEST(ClassFactory, CreatesByProgIdOrClsidIgnoringCase) {
  struct Case {
    const char16_t* name;
    int32_t kind;
  } cases[] = {
      {u"eOlvestraSOAP.eOlvestraFunc", EOLV_KIND_FUNC},
      {u"EOLVESTRASOAP.EOLVESTRAPACK", EOLV_KIND_PACK},
      {u"{3304F4B8-3352-42A0-A6B9-5A7B2B45E8D9}", EOLV_KIND_FUNC},
      {u"{aacf4099-1e01-4db2-b5de-67e48edbe469}", EOLV_KIND_PACK},
  };
  for (const Case& c : cases) {
    void* obj = nullptr;
    ASSERT_EQ(eolv_CreateObject(c.name, &obj), 0) << Utf8(c.name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(eolv_GetObjectInterface(obj)->kind, c.kind) << Utf8(c.name);
    EXPECT_EQ(eolv_Release(obj), 0u);
  }
}

TEST(ClassFactory, UnknownClassGivesClassNotAvailableAndNull) {
  for (const char16_t* name :
       {u"eOlvestraSOAP.eOlvestra", u"", u"{545ED7D4-65BC-4DE9-906A-51400F15B974}"}) {
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(eolv_CreateObject(name, &obj), static_cast<int32_t>(0x80040111)) << Utf8(name);
    EXPECT_EQ(obj, nullptr);
  }
  void* obj = nullptr;
  EXPECT_EQ(eolv_CreateObject(nullptr, &obj), static_cast<int32_t>(0x80040111));
  EXPECT_EQ(eolv_CreateObject(u"eOlvestraSOAP.eOlvestraFunc", nullptr), EOLV_E_POINTER);
}

TEST(ClassFactory, OnlyFactoryObjectsKeepTheLibraryLoaded) {
  ASSERT_EQ(DllCanUnloadNow(), 0);
  Ref<eOlvestraFunc> plainFunc = NewFunc();
  Ref<eOlvestraPack> plainPack = NewPack();
  EXPECT_EQ(DllCanUnloadNow(), 0) << "objects of the plain exports are not counted";

  void* counted = nullptr;
  ASSERT_EQ(eolv_CreateObject(EOLV_PROGID_PACK, &counted), 0);
  EXPECT_EQ(DllCanUnloadNow(), 1);
  eolv_AddRef(counted);
  EXPECT_EQ(eolv_Release(counted), 1u);
  EXPECT_EQ(DllCanUnloadNow(), 1);
  EXPECT_EQ(eolv_Release(counted), 0u);
  EXPECT_EQ(DllCanUnloadNow(), 0);
}

TEST(PlainExports, SecondCallReleasesTheFirstObject) {
  eOlvestraFunc* variable = nullptr;
  GetOlvestraFunc(&variable);
  eOlvestraFunc* first = variable;
  ASSERT_NE(first, nullptr);
  GetOlvestraFunc(&variable);
  EXPECT_NE(variable, first);
  EXPECT_EQ(eolv_GetObjectInterface(first), nullptr) << "the first object was not destroyed";
  ASSERT_NE(eolv_GetObjectInterface(variable), nullptr);
  EXPECT_EQ(eolv_Release(variable), 0u);
  GetOlvestraFunc(nullptr);  // no variable: nothing happens
}

TEST(PlainExports, KeptReferenceSurvivesTheReplacement) {
  eOlvestraPack* variable = nullptr;
  GetOlvestraPack(&variable);
  eOlvestraPack* first = variable;
  EXPECT_EQ(eolv_AddRef(first), 2u);
  GetOlvestraPack(&variable);
  EXPECT_NE(eolv_GetObjectInterface(first), nullptr);
  EXPECT_EQ(eolv_Release(first), 0u);
  EXPECT_EQ(eolv_Release(variable), 0u);
  EXPECT_EQ(eolv_AddRef(nullptr), 0u);
  EXPECT_EQ(eolv_Release(nullptr), 0u);
}

TEST(ErrorRecord, FailingMethodSetsCodeDescriptionSourceAndIid) {
  Ref<eOlvestraFunc> func = NewFunc();
  EXPECT_EQ(eOlvestraFunc_useSSL(func.get(), u"yes"), kUnexpected);
  ErrorInfo error = TakeError();
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.description, "'yes' is not a valid boolean value");
  EXPECT_EQ(error.source, "eOlvestraSOAP.eOlvestraFunc");
  EXPECT_EQ(error.iid, "{545ED7D4-65BC-4DE9-906A-51400F15B974}");
  EXPECT_EQ(TakeError().code, 1) << "the record is handed over once";

  Ref<eOlvestraPack> pack = NewPack();
  EXPECT_EQ(eOlvestraPack_getPackFN(pack.get(), u"/nonexistent/x.zip"), kUnexpected);
  error = TakeError();
  EXPECT_EQ(error.source, "eOlvestraSOAP.eOlvestraPack");
  EXPECT_EQ(error.iid, "{CB1AE3F8-5E72-416C-8BEC-9F254D9F8D95}");
}

TEST(ErrorRecord, SuccessfulCallClearsAStaleRecordAndOutputsMayBeSkipped) {
  Ref<eOlvestraFunc> func = NewFunc();
  EXPECT_EQ(eOlvestraFunc_useSSL(func.get(), u""), kUnexpected);
  Out result;
  EXPECT_EQ(eOlvestraFunc_zakodiraj(func.get(), u"", u"pw", result.ptr()), 0);
  EXPECT_EQ(TakeError().code, 1);

  EXPECT_EQ(eOlvestraFunc_useSSL(func.get(), u""), kUnexpected);
  char16_t* description = nullptr;
  EXPECT_EQ(eolv_GetErrorInfo(&description, nullptr, nullptr), 0);
  LibraryString hold(description);
  EXPECT_EQ(Utf8(description), "'' is not a valid boolean value");
}

TEST(ErrorRecord, BadHandlesAreRefusedWithAReason) {
  Ref<eOlvestraPack> pack = NewPack();
  Out result;
  EXPECT_EQ(eOlvestraFunc_version(nullptr, result.ptr()), EOLV_E_POINTER);
  EXPECT_TRUE(result.null());
  EXPECT_EQ(TakeError().description, "The object pointer is NULL");
  // A pack handed to a function-object method.
  EXPECT_EQ(eOlvestraFunc_version(reinterpret_cast<eOlvestraFunc*>(pack.get()), result.ptr()),
            EOLV_E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "The object is not an eOlvestraFunc object");
  int dummy = 0;
  EXPECT_EQ(eOlvestraPack_getPackFN(reinterpret_cast<eOlvestraPack*>(&dummy), u"x"),
            EOLV_E_INVALIDARG);
  EXPECT_EQ(eolv_Release(&dummy), 0u);
}

TEST(TypeDescription, DescribesLibraryInterfacesAndCoclasses) {
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  EXPECT_STREQ(library->name, "eOlvestraSOAP");
  EXPECT_STREQ(library->helpString, "eOlvestraSOAP Library");
  EXPECT_STREQ(library->libid, "{6B208E4F-2AD0-40ED-A0D1-AB0F5B81D83B}");
  EXPECT_EQ(library->versionMajor, 1);
  EXPECT_EQ(library->versionMinor, 0);
  ASSERT_EQ(library->interfaceCount, 2u);
  EXPECT_EQ(&library->interfaces[0], eolv_GetInterfaceInfo(EOLV_KIND_FUNC));
  EXPECT_EQ(&library->interfaces[1], eolv_GetInterfaceInfo(EOLV_KIND_PACK));
  EXPECT_EQ(eolv_GetInterfaceInfo(3), nullptr);

  const EOLV_INTERFACE_INFO* func = eolv_GetInterfaceInfo(EOLV_KIND_FUNC);
  EXPECT_STREQ(func->interfaceName, "IeOlvestraFunc");
  EXPECT_STREQ(func->coclassName, "eOlvestraFunc");
  EXPECT_STREQ(func->progId, "eOlvestraSOAP.eOlvestraFunc");
  EXPECT_STREQ(func->clsid, "{3304F4B8-3352-42A0-A6B9-5A7B2B45E8D9}");
  ASSERT_EQ(func->methodCount, 23u);
  std::set<int32_t> dispids;
  for (uint32_t i = 0; i < func->methodCount; ++i) {
    dispids.insert(func->methods[i].dispid);
  }
  EXPECT_EQ(dispids.size(), 23u);
  EXPECT_EQ(*dispids.begin(), 201);
  EXPECT_EQ(*dispids.rbegin(), 224);
  EXPECT_EQ(dispids.count(216), 0u);

  const EOLV_INTERFACE_INFO* pack = eolv_GetInterfaceInfo(EOLV_KIND_PACK);
  ASSERT_EQ(pack->methodCount, 10u);
  EXPECT_STREQ(pack->progId, "eOlvestraSOAP.eOlvestraPack");
  EXPECT_STREQ(pack->methods[4].name, "addDocumentFN");
  EXPECT_STREQ(pack->methods[4].params[0].name, "packFN");
}

TEST(TypeDescription, ParametersCarryNamesTypesAndDirections) {
  struct Case {
    int32_t kind;
    int32_t dispid;
    const char* method;
    std::string signature;  // name:type:flags per parameter
  } cases[] = {
      {EOLV_KIND_FUNC, 201, "login", "userName:8:1 password:8:1 GUID:8:2"},
      {EOLV_KIND_FUNC, 204, "receiveDocumentFN", "docId:3:1 documentFN:8:1"},
      {EOLV_KIND_FUNC, 206, "receiveDocumentCommit", "docId:3:1 isArchived:11:1"},
      {EOLV_KIND_FUNC, 215, "version", "Result:8:2"},
      {EOLV_KIND_FUNC, 217, "checkGUID", "inStr:8:1 Result:8:2"},
      {EOLV_KIND_FUNC, 218, "zakodiraj", "inText:8:1 inPassword:8:1 Result:8:10"},
      {EOLV_KIND_FUNC, 219, "odkodiraj", "inText:8:1 inPassword:8:1 Result:8:10"},
      {EOLV_KIND_FUNC, 220, "isUserEDIEnabled", "userName:8:1 password:8:1 TaxId:8:1 Result:3:2"},
      {EOLV_KIND_FUNC, 224, "useTest", "isTestEnv:8:1"},
      {EOLV_KIND_PACK, 208, "setHalcomEnvelopeFN",
       "EnvelopeFN:8:1 GUID:8:1 IssuerTaxPrefix:8:1 RecipientTaxPrefix:8:1"},
      {EOLV_KIND_PACK, 207, "setEnvelopeFN", "EnvelopeFN:8:1"},
  };
  for (const Case& c : cases) {
    const EOLV_INTERFACE_INFO* info = eolv_GetInterfaceInfo(c.kind);
    const EOLV_METHOD_INFO* method = nullptr;
    for (uint32_t i = 0; i < info->methodCount; ++i) {
      if (info->methods[i].dispid == c.dispid) {
        method = &info->methods[i];
      }
    }
    ASSERT_NE(method, nullptr) << c.method;
    EXPECT_STREQ(method->name, c.method);
    std::string signature;
    for (uint32_t p = 0; p < method->paramCount; ++p) {
      const EOLV_PARAM_INFO& param = method->params[p];
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on the sum.
      if (p != 0) {
        signature += ' ';
      }
      signature.append(param.name).append(":").append(std::to_string(param.type));
      signature.append(":").append(std::to_string(param.flags));
    }
    EXPECT_EQ(signature, c.signature) << c.method;
  }
}

TEST(TypeDescription, EveryMethodHasHelpAndOnlyMethodsDo) {
  for (int32_t kind : {EOLV_KIND_FUNC, EOLV_KIND_PACK}) {
    const EOLV_INTERFACE_INFO* info = eolv_GetInterfaceInfo(kind);
    for (uint32_t i = 0; i < info->methodCount; ++i) {
      const char* help = eolv_GetMethodHelp(kind, info->methods[i].dispid);
      ASSERT_NE(help, nullptr) << info->methods[i].name;
      EXPECT_GT(std::string(help).size(), 10u) << info->methods[i].name;
    }
  }
  EXPECT_EQ(eolv_GetMethodHelp(EOLV_KIND_FUNC, 216), nullptr);
  EXPECT_EQ(eolv_GetMethodHelp(EOLV_KIND_PACK, 211), nullptr);
  EXPECT_EQ(eolv_GetMethodHelp(EOLV_KIND_NONE, 201), nullptr);
}

}  // namespace
}  // namespace eolvestra::test
