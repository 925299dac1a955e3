#include "surface/TypeLibrary.h"

#include <array>
#include <cstddef>

#include "surface/UeOlvestraFunc.h"
#include "surface/UeOlvestraPack.h"

namespace eolvestra {
namespace {

constexpr EOLV_PARAM_INFO S(const char* name) {
  return {name, EOLV_VT_STRING, EOLV_PARAM_IN};
}
constexpr EOLV_PARAM_INFO SOut(const char* name) {
  return {name, EOLV_VT_STRING, EOLV_PARAM_OUT};
}
constexpr EOLV_PARAM_INFO SRet(const char* name) {
  return {name, EOLV_VT_STRING, EOLV_PARAM_OUT | EOLV_PARAM_RETVAL};
}
constexpr EOLV_PARAM_INFO L(const char* name) {
  return {name, EOLV_VT_INT32, EOLV_PARAM_IN};
}
constexpr EOLV_PARAM_INFO LOut(const char* name) {
  return {name, EOLV_VT_INT32, EOLV_PARAM_OUT};
}
constexpr EOLV_PARAM_INFO B(const char* name) {
  return {name, EOLV_VT_BOOL, EOLV_PARAM_IN};
}

struct MethodDef {
  std::int32_t dispid;
  const char* name;
  const EOLV_PARAM_INFO* params;
  std::uint32_t paramCount;
  MethodThunk call;
};

template <std::size_t N>
constexpr MethodDef M(std::int32_t dispid, const char* name, const EOLV_PARAM_INFO (&params)[N],
                      MethodThunk call) {
  return {dispid, name, params, N, call};
}

TeOlvestraFunc& Fn(TAutoObject& object) {
  return static_cast<TeOlvestraFunc&>(object);
}
TeOlvestraPack& Pk(TAutoObject& object) {
  return static_cast<TeOlvestraPack&>(object);
}

// ---- IeOlvestraFunc --------------------------------------------------------------------

constexpr EOLV_PARAM_INFO kLogin[] = {S("userName"), S("password"), SOut("GUID")};
constexpr EOLV_PARAM_INFO kSendDocument[] = {S("document"), S("isArchived"), SOut("Result")};
constexpr EOLV_PARAM_INFO kSendDocumentFN[] = {S("documentFN"), S("isArchived"), SOut("Result")};
constexpr EOLV_PARAM_INFO kReceiveDocumentFN[] = {L("docId"), S("documentFN")};
constexpr EOLV_PARAM_INFO kChangePassword[] = {S("oldPassword"), S("newPassword")};
constexpr EOLV_PARAM_INFO kReceiveDocumentCommit[] = {L("docId"), B("isArchived")};
constexpr EOLV_PARAM_INFO kResultOnly[] = {SOut("Result")};
constexpr EOLV_PARAM_INFO kGetMyRolesByApp[] = {S("applicationName"), SOut("Result")};
constexpr EOLV_PARAM_INFO kTransformDocument[] = {S("docB64Encoded"), S("docFormatOut"),
                                                  SOut("Result")};
constexpr EOLV_PARAM_INFO kTransformDocumentByType[] = {
    S("docB64Encoded"), S("docType"), S("docFormatIn"), S("docFormatOut"), SOut("Result")};
constexpr EOLV_PARAM_INFO kFindELocations[] = {S("filter"), SOut("Result")};
constexpr EOLV_PARAM_INFO kGetELocation[] = {S("eLocationId"), SOut("Result")};
constexpr EOLV_PARAM_INFO kDocumentList[] = {S("taxNumber"), S("filterXml"), SOut("Result")};
constexpr EOLV_PARAM_INFO kTypeAndFormat[] = {S("docB64Encoded"), SOut("Result")};
constexpr EOLV_PARAM_INFO kCheckGUID[] = {S("inStr"), SOut("Result")};
constexpr EOLV_PARAM_INFO kCoding[] = {S("inText"), S("inPassword"), SRet("Result")};
constexpr EOLV_PARAM_INFO kIsUserEDIEnabled[] = {S("userName"), S("password"), S("TaxId"),
                                                 LOut("Result")};
constexpr EOLV_PARAM_INFO kIsCompanyEDIEnabled[] = {S("TaxId"), SOut("Result")};
constexpr EOLV_PARAM_INFO kUseSSL[] = {S("isSecure")};
constexpr EOLV_PARAM_INFO kUseTest[] = {S("isTestEnv")};

constexpr MethodDef kFuncDefs[] = {
    M(201, "login", kLogin,
      [](TAutoObject& o, CallSlot* s) { Fn(o).login(s[0].text, s[1].text, s[2].text); }),
    M(202, "sendDocument", kSendDocument,
      [](TAutoObject& o, CallSlot* s) { Fn(o).sendDocument(s[0].text, s[1].text, s[2].text); }),
    M(203, "sendDocumentFN", kSendDocumentFN,
      [](TAutoObject& o, CallSlot* s) { Fn(o).sendDocumentFN(s[0].text, s[1].text, s[2].text); }),
    M(204, "receiveDocumentFN", kReceiveDocumentFN,
      [](TAutoObject& o, CallSlot* s) { Fn(o).receiveDocumentFN(s[0].number, s[1].text); }),
    M(205, "changePassword", kChangePassword,
      [](TAutoObject& o, CallSlot* s) { Fn(o).changePassword(s[0].text, s[1].text); }),
    M(206, "receiveDocumentCommit", kReceiveDocumentCommit,
      [](TAutoObject& o, CallSlot* s) { Fn(o).receiveDocumentCommit(s[0].number, s[1].flag); }),
    M(207, "getMyRoles", kResultOnly,
      [](TAutoObject& o, CallSlot* s) { Fn(o).getMyRoles(s[0].text); }),
    M(208, "getMyRolesByApp", kGetMyRolesByApp,
      [](TAutoObject& o, CallSlot* s) { Fn(o).getMyRolesByApp(s[0].text, s[1].text); }),
    M(209, "transformDocument", kTransformDocument,
      [](TAutoObject& o, CallSlot* s) {
        Fn(o).transformDocument(s[0].text, s[1].text, s[2].text);
      }),
    M(210, "transformDocumentByType", kTransformDocumentByType,
      [](TAutoObject& o, CallSlot* s) {
        Fn(o).transformDocumentByType(s[0].text, s[1].text, s[2].text, s[3].text, s[4].text);
      }),
    M(211, "findELocations", kFindELocations,
      [](TAutoObject& o, CallSlot* s) { Fn(o).findELocations(s[0].text, s[1].text); }),
    M(212, "getELocationByELocationId", kGetELocation,
      [](TAutoObject& o, CallSlot* s) { Fn(o).getELocationByELocationId(s[0].text, s[1].text); }),
    M(213, "getDocumentList", kDocumentList,
      [](TAutoObject& o, CallSlot* s) { Fn(o).getDocumentList(s[0].text, s[1].text, s[2].text); }),
    M(214, "getDocumentTypeAndFormat", kTypeAndFormat,
      [](TAutoObject& o, CallSlot* s) { Fn(o).getDocumentTypeAndFormat(s[0].text, s[1].text); }),
    M(215, "version", kResultOnly, [](TAutoObject& o, CallSlot* s) { Fn(o).version(s[0].text); }),
    // 216 is not assigned.
    M(217, "checkGUID", kCheckGUID,
      [](TAutoObject& o, CallSlot* s) { Fn(o).checkGUID(s[0].text, s[1].text); }),
    M(218, "zakodiraj", kCoding,
      [](TAutoObject& o, CallSlot* s) { Fn(o).zakodiraj(s[0].text, s[1].text, s[2].text); }),
    M(219, "odkodiraj", kCoding,
      [](TAutoObject& o, CallSlot* s) { Fn(o).odkodiraj(s[0].text, s[1].text, s[2].text); }),
    M(220, "isUserEDIEnabled", kIsUserEDIEnabled,
      [](TAutoObject& o, CallSlot* s) {
        Fn(o).isUserEDIEnabled(s[0].text, s[1].text, s[2].text, s[3].number);
      }),
    M(221, "isCompanyEDIEnabled", kIsCompanyEDIEnabled,
      [](TAutoObject& o, CallSlot* s) { Fn(o).isCompanyEDIEnabled(s[0].text, s[1].text); }),
    M(222, "getDocumentListUnaccepted", kDocumentList,
      [](TAutoObject& o, CallSlot* s) {
        Fn(o).getDocumentListUnaccepted(s[0].text, s[1].text, s[2].text);
      }),
    M(223, "useSSL", kUseSSL, [](TAutoObject& o, CallSlot* s) { Fn(o).useSSL(s[0].text); }),
    M(224, "useTest", kUseTest, [](TAutoObject& o, CallSlot* s) { Fn(o).useTest(s[0].text); }),
};

// ---- IeOlvestraPack --------------------------------------------------------------------

constexpr EOLV_PARAM_INFO kPackFN[] = {S("packFN")};
constexpr EOLV_PARAM_INFO kEnvelopeFN[] = {S("EnvelopeFN")};
constexpr EOLV_PARAM_INFO kHalcomEnvelope[] = {S("EnvelopeFN"), S("GUID"), S("IssuerTaxPrefix"),
                                               S("RecipientTaxPrefix")};

constexpr MethodDef kPackDefs[] = {
    M(201, "setPackFN", kPackFN, [](TAutoObject& o, CallSlot* s) { Pk(o).setPackFN(s[0].text); }),
    M(202, "setHalcomPackFN", kPackFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).setHalcomPackFN(s[0].text); }),
    M(203, "getPackFN", kPackFN, [](TAutoObject& o, CallSlot* s) { Pk(o).getPackFN(s[0].text); }),
    M(204, "getHalcomPackFN", kPackFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).getHalcomPackFN(s[0].text); }),
    M(205, "addDocumentFN", kPackFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).addDocumentFN(s[0].text); }),
    M(206, "addAttachmentFN", kPackFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).addAttachmentFN(s[0].text); }),
    M(207, "setEnvelopeFN", kEnvelopeFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).setEnvelopeFN(s[0].text); }),
    M(208, "setHalcomEnvelopeFN", kHalcomEnvelope,
      [](TAutoObject& o, CallSlot* s) {
        Pk(o).setHalcomEnvelopeFN(s[0].text, s[1].text, s[2].text, s[3].text);
      }),
    M(209, "setHalcomEnvelopeIclFN", kHalcomEnvelope,
      [](TAutoObject& o, CallSlot* s) {
        Pk(o).setHalcomEnvelopeIclFN(s[0].text, s[1].text, s[2].text, s[3].text);
      }),
    M(210, "getHalcomIclPackFN", kPackFN,
      [](TAutoObject& o, CallSlot* s) { Pk(o).getHalcomIclPackFN(s[0].text); }),
};

template <std::size_t N>
constexpr std::array<EOLV_METHOD_INFO, N> Describe(const MethodDef (&defs)[N]) {
  std::array<EOLV_METHOD_INFO, N> methods{};
  for (std::size_t i = 0; i < N; ++i) {
    methods[i] = {defs[i].dispid, defs[i].name, defs[i].paramCount, defs[i].params};
  }
  return methods;
}

constexpr auto kFuncMethods = Describe(kFuncDefs);
constexpr auto kPackMethods = Describe(kPackDefs);

constexpr EOLV_INTERFACE_INFO kInterfaces[] = {
    {EOLV_KIND_FUNC, "IeOlvestraFunc", "{545ED7D4-65BC-4DE9-906A-51400F15B974}", "eOlvestraFunc",
     "eOlvestraSOAP.eOlvestraFunc", "{3304F4B8-3352-42A0-A6B9-5A7B2B45E8D9}",
     static_cast<std::uint32_t>(kFuncMethods.size()), kFuncMethods.data()},
    {EOLV_KIND_PACK, "IeOlvestraPack", "{CB1AE3F8-5E72-416C-8BEC-9F254D9F8D95}", "eOlvestraPack",
     "eOlvestraSOAP.eOlvestraPack", "{AACF4099-1E01-4DB2-B5DE-67E48EDBE469}",
     static_cast<std::uint32_t>(kPackMethods.size()), kPackMethods.data()},
};

constexpr EOLV_LIBRARY_INFO kLibrary = {
    "eOlvestraSOAP", "eOlvestraSOAP Library", "{6B208E4F-2AD0-40ED-A0D1-AB0F5B81D83B}", 1, 0, 2,
    kInterfaces};

static_assert(kFuncMethods.size() == 23 && kPackMethods.size() == 10);

MethodRef At(ObjectKind kind, std::size_t index) {
  if (kind == ObjectKind::Func) {
    return {&kFuncMethods[index], kFuncDefs[index].call};
  }
  return {&kPackMethods[index], kPackDefs[index].call};
}

template <class Match>
MethodRef FindWhere(ObjectKind kind, Match&& match) {
  const EOLV_INTERFACE_INFO& description = InterfaceInfo(kind);
  for (std::size_t i = 0; i < description.methodCount; ++i) {
    if (match(description.methods[i])) {
      return At(kind, i);
    }
  }
  return {};
}

}  // namespace

const EOLV_LIBRARY_INFO& LibraryInfo() {
  return kLibrary;
}

const EOLV_INTERFACE_INFO& InterfaceInfo(ObjectKind kind) {
  return kind == ObjectKind::Func ? kInterfaces[0] : kInterfaces[1];
}

MethodRef FindMethod(ObjectKind kind, std::int32_t dispid) {
  return FindWhere(kind, [dispid](const EOLV_METHOD_INFO& m) { return m.dispid == dispid; });
}

MethodRef FindMethodByName(ObjectKind kind, std::u16string_view name) {
  return FindWhere(
      kind, [name](const EOLV_METHOD_INFO& m) { return EqualsAsciiIgnoringCase(name, m.name); });
}

bool EqualsAsciiIgnoringCase(std::u16string_view text, std::string_view ascii) {
  if (text.size() != ascii.size()) {
    return false;
  }
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower(static_cast<unsigned char>(ascii[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace eolvestra
