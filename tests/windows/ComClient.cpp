// ComClient.exe SERVICE_HOST USER PASSWORD TAXNUMBER WORK_DIR
// A COM client of the registered eOlvestraSOAP.dll: the type library against the interface
// description, every method of both interfaces through the vtable against the sandbox at
// SERVICE_HOST, late binding, the error information, the plain exports, DllGetClassObject,
// DllCanUnloadNow and hostile calls. Prints PASS/FAIL lines and "N passed, N failed"; the
// exit code is the number of failures.
#include <windows.h>  // first: the other Windows headers build on it

#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ComCheck.h"
#include "eOlvestraSOAP_idl.h"

namespace {

using comcheck::Bstr;
using comcheck::Check;
using comcheck::ErrorDescription;
using comcheck::Hex;
using comcheck::Ref;

// The interface description, read the same way the library reads it.
struct ParamRow {
  const char* direction;
  const char* type;
  const wchar_t* name;
};
struct MethodRow {
  const char* kind;
  DISPID dispid;
  const wchar_t* name;
  const wchar_t* help;
  std::vector<ParamRow> params;
};
struct InterfaceRow {
  const char* kind;
  const wchar_t *name, *iid, *coclass, *clsid, *progId;
};
struct HelpRow {
  const char* kind;
  const wchar_t *interfaceHelp, *coclassHelp;
};
struct LibraryRow {
  const wchar_t *name, *helpString, *libid;
  WORD major, minor;
  LCID lcid;
};

#define EOLV_WIDE_(text) L##text
#define EOLV_WIDE(text) EOLV_WIDE_(text)
#define EOLV_LIBRARY(name, help, libid, major, minor, lcid) \
  const LibraryRow kLibrary{EOLV_WIDE(name), EOLV_WIDE(help), EOLV_WIDE(libid), major, minor, lcid};
#include "surface/Interfaces.def"
#define EOLV_INTERFACE(kind, name, iid, coclass, clsid, progId) \
  InterfaceRow{#kind,                                           \
               EOLV_WIDE(name),                                 \
               EOLV_WIDE(iid),                                  \
               EOLV_WIDE(coclass),                              \
               EOLV_WIDE(clsid),                                \
               EOLV_WIDE(progId)},
const InterfaceRow kInterfaces[] = {
#include "surface/Interfaces.def"
};
#define EOLV_INTERFACE_HELP(kind, interfaceHelp, coclassHelp) \
  HelpRow{#kind, EOLV_WIDE(interfaceHelp), EOLV_WIDE(coclassHelp)},
const HelpRow kHelp[] = {
#include "surface/Interfaces.def"
};
#define EOLV_PARAM(direction, type, name) ParamRow{#direction, #type, L## #name},
#define EOLV_METHOD(kind, dispid, name, help, ...) \
  MethodRow{#kind, dispid, L## #name, EOLV_WIDE(help), {EOLV_PP_EACH(EOLV_PARAM, __VA_ARGS__)}},
const std::vector<MethodRow> kMethods = {
#include "surface/Interfaces.def"
};

GUID Guid(const wchar_t* braced) {
  GUID guid{};
  CLSIDFromString(braced, &guid);
  return guid;
}

const InterfaceRow& Row(const char* kind) {
  return std::string(kind) == "Func" ? kInterfaces[0] : kInterfaces[1];
}

const HelpRow& Help(const char* kind) {
  return std::string(kind) == "Func" ? kHelp[0] : kHelp[1];
}

// The help string a type description gives for one of its members (MEMBERID_NIL: itself).
std::wstring HelpStringOf(ITypeInfo* info, MEMBERID member) {
  BSTR doc = nullptr;
  const HRESULT hr = info->GetDocumentation(member, nullptr, &doc, nullptr, nullptr);
  const std::wstring text = SUCCEEDED(hr) && doc ? std::wstring(doc, SysStringLen(doc)) : L"";
  SysFreeString(doc);
  return text;
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::wstring& path, const std::string& octets) {
  std::ofstream(std::filesystem::path(path), std::ios::binary) << octets;
}

// ---- the type library ------------------------------------------------------------------

void CheckMethod(ITypeInfo* info, const MethodRow& row) {
  const std::string name = "type library: " + std::string(row.kind) + " " +
                           std::string(row.name, row.name + wcslen(row.name));
  TYPEATTR* attr = nullptr;
  info->GetTypeAttr(&attr);
  const FUNCDESC* found = nullptr;
  FUNCDESC* desc = nullptr;
  for (UINT i = 0; attr && i < attr->cFuncs && !found; ++i) {
    if (SUCCEEDED(info->GetFuncDesc(i, &desc)) && desc->memid == row.dispid) {
      found = desc;
    } else if (desc) {
      info->ReleaseFuncDesc(desc);
    }
  }
  info->ReleaseTypeAttr(attr);
  if (!found) {
    Check(name.c_str(), false, L"no function with its DISPID");
    return;
  }
  BSTR names[8] = {};
  UINT count = 0;
  info->GetNames(row.dispid, names, 8, &count);
  bool ok = count == row.params.size() + 1 && std::wstring(names[0]) == row.name &&
            static_cast<size_t>(found->cParams) == row.params.size();
  for (size_t i = 0; ok && i < row.params.size(); ++i) {
    const ParamRow& p = row.params[i];
    const USHORT flags = found->lprgelemdescParam[i].paramdesc.wParamFlags;
    const std::string direction = p.direction;
    const USHORT want = direction == "In"    ? PARAMFLAG_FIN
                        : direction == "Out" ? PARAMFLAG_FOUT
                                             : PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    const TYPEDESC& t = found->lprgelemdescParam[i].tdesc;
    const TYPEDESC& base = t.vt == VT_PTR ? *t.lptdesc : t;
    const std::string type = p.type;
    const VARTYPE vt = type == "Text" ? VT_BSTR : type == "Int32" ? VT_I4 : VT_BOOL;
    ok = std::wstring(names[i + 1]) == p.name && flags == want && base.vt == vt &&
         (t.vt == VT_PTR) == (direction != "In");
  }
  ok = ok && HelpStringOf(info, row.dispid) == row.help;
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  info->ReleaseFuncDesc(const_cast<FUNCDESC*>(found));
  Check(name.c_str(), ok);
}

void CheckTypeLibrary(IDispatch* object, const char* kind) {
  Ref<ITypeInfo> dispatch, vtable;
  Ref<ITypeLib> lib;
  UINT index = 0;
  HRESULT hr = object->GetTypeInfo(0, 0, dispatch.out());
  if (SUCCEEDED(hr)) hr = dispatch->GetContainingTypeLib(lib.out(), &index);
  HREFTYPE ref = 0;
  if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
  if (SUCCEEDED(hr)) hr = dispatch->GetRefTypeInfo(ref, vtable.out());
  Check("type library reachable through GetTypeInfo", SUCCEEDED(hr), Hex(hr));
  if (FAILED(hr)) return;
  TLIBATTR* attr = nullptr;
  lib->GetLibAttr(&attr);
  BSTR name = nullptr, doc = nullptr;
  lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  Check("type library: name, help string, LIBID, version, locale",
        std::wstring(name) == kLibrary.name && std::wstring(doc) == kLibrary.helpString &&
            attr->guid == Guid(kLibrary.libid) && attr->wMajorVerNum == kLibrary.major &&
            attr->wMinorVerNum == kLibrary.minor && attr->lcid == kLibrary.lcid,
        std::wstring(name) + L" / " + doc);
  SysFreeString(name);
  SysFreeString(doc);
  lib->ReleaseTLibAttr(attr);

  const InterfaceRow& row = Row(kind);
  TYPEATTR* ta = nullptr;
  vtable->GetTypeAttr(&ta);
  size_t methods = 0;
  for (const MethodRow& m : kMethods) methods += std::string(m.kind) == kind;
  Check("type library: dual interface with the description's IID and methods",
        ta->guid == Guid(row.iid) && (ta->wTypeFlags & TYPEFLAG_FDUAL) && ta->cFuncs == methods &&
            ta->typekind == TKIND_INTERFACE);
  vtable->ReleaseTypeAttr(ta);
  Check("type library: the interface's help string, on both its sides",
        HelpStringOf(vtable.p, MEMBERID_NIL) == Help(kind).interfaceHelp &&
            HelpStringOf(dispatch.p, MEMBERID_NIL) == Help(kind).interfaceHelp,
        HelpStringOf(dispatch.p, MEMBERID_NIL));
  for (const MethodRow& m : kMethods) {
    if (std::string(m.kind) == kind) CheckMethod(vtable.p, m);
  }
  MEMBERID memid = 0;
  LPOLESTR nothing = const_cast<LPOLESTR>(L"noSuchMethod");
  Check("type library: an unknown name has no DISPID",
        vtable->GetIDsOfNames(&nothing, 1, &memid) == DISP_E_UNKNOWNNAME);

  Ref<ITypeInfo> coclass;
  hr = lib->GetTypeInfoOfGuid(Guid(row.clsid), coclass.out());
  BSTR cname = nullptr, cdoc = nullptr;
  TYPEATTR* ca = nullptr;
  HREFTYPE impl = 0;
  INT implFlags = 0;
  Ref<ITypeInfo> implInfo;
  TYPEATTR* ia = nullptr;
  if (SUCCEEDED(hr)) hr = coclass->GetDocumentation(MEMBERID_NIL, &cname, &cdoc, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = coclass->GetTypeAttr(&ca);
  if (SUCCEEDED(hr)) hr = coclass->GetRefTypeOfImplType(0, &impl);
  if (SUCCEEDED(hr)) hr = coclass->GetImplTypeFlags(0, &implFlags);
  if (SUCCEEDED(hr)) hr = coclass->GetRefTypeInfo(impl, implInfo.out());
  if (SUCCEEDED(hr)) hr = implInfo->GetTypeAttr(&ia);
  Check("type library: creatable coclass with its help string, its interface the default",
        SUCCEEDED(hr) && std::wstring(cname) == row.coclass && cdoc &&
            std::wstring(cdoc) == Help(kind).coclassHelp &&
            (ca->wTypeFlags & TYPEFLAG_FCANCREATE) && ca->cImplTypes == 1 &&
            (implFlags & IMPLTYPEFLAG_FDEFAULT) && ia->guid == Guid(row.iid),
        Hex(hr));
  if (ia) implInfo->ReleaseTypeAttr(ia);
  if (ca) coclass->ReleaseTypeAttr(ca);
  SysFreeString(cname);
  SysFreeString(cdoc);
}

// ---- every method through the vtable ----------------------------------------------------

struct Account {
  std::wstring user, password, tax;
};

void FunctionMethods(IeOlvestraFunc* f, const Account& a, const std::wstring& work) {
  Bstr out, guid;
  HRESULT hr = f->useTest(Bstr(L"1").get());
  hr = SUCCEEDED(hr) ? f->useSSL(Bstr(L"False").get()) : hr;
  Check("useTest, useSSL", hr == S_OK, Hex(hr));
  hr = f->version(out.out());
  Check("version", hr == S_OK && out.str().find(L"eolvestra-sandbox") != std::wstring::npos,
        Hex(hr) + L" " + out.str() + L" " + ErrorDescription());
  hr = f->login(Bstr(a.user).get(), Bstr(a.password).get(), guid.out());
  Check("login", hr == S_OK && !guid.str().empty(), Hex(hr));
  hr = f->checkGUID(Bstr(guid.str()).get(), out.out());
  Check("checkGUID with the session's GUID: 0", hr == S_OK && out.str() == L"0", out.str());

  // A document holding U+0000 travels whole: a BSTR is read with its length.
  const std::wstring withNul(L"head\0tail", 9);
  hr = f->sendDocument(Bstr(withNul).get(), Bstr(L"").get(), out.out());
  const std::wstring nulId = out.str();
  Check("sendDocument", hr == S_OK && !nulId.empty(), Hex(hr) + L" " + ErrorDescription());
  const std::wstring nulPath = work + L"\\received-nul.txt";
  hr = f->receiveDocumentFN(std::stol(nulId.empty() ? L"0" : nulId), Bstr(nulPath).get());
  Check("receiveDocumentFN of a text with U+0000: nothing cut",
        hr == S_OK && ReadFile(nulPath) == std::string("head\0tail", 9), Hex(hr));

  const std::string invoice =
      "<?xml version=\"1.0\"?>\r\n<Invoice><Number>7</Number></Invoice>\r\n";
  const std::wstring invoicePath = work + L"\\client-invoice.xml";
  WriteFile(invoicePath, invoice);
  hr = f->sendDocumentFN(Bstr(invoicePath).get(), Bstr(L"0").get(), out.out());
  const std::wstring id = out.str();
  Check("sendDocumentFN", hr == S_OK && !id.empty(), Hex(hr) + L" " + ErrorDescription());
  const LONG docId = id.empty() ? 0 : std::stol(id);
  hr = f->getDocumentListUnaccepted(Bstr(a.tax).get(), Bstr(L"").get(), out.out());
  Check("getDocumentListUnaccepted names it",
        hr == S_OK && out.str().find(L"id=\"" + id + L"\"") != std::wstring::npos, out.str());
  const std::wstring receivedPath = work + L"\\client-received.xml";
  hr = f->receiveDocumentFN(docId, Bstr(receivedPath).get());
  Check("receiveDocumentFN octet for octet", hr == S_OK && ReadFile(receivedPath) == invoice,
        Hex(hr));
  hr = f->receiveDocumentCommit(docId, VARIANT_TRUE);
  Check("receiveDocumentCommit", hr == S_OK, Hex(hr));
  hr = f->getDocumentList(Bstr(a.tax).get(), Bstr(L"").get(), out.out());
  Check("getDocumentList",
        hr == S_OK && out.str().find(L"id=\"" + id + L"\"") != std::wstring::npos, out.str());

  hr = f->getMyRoles(out.out());
  Check("getMyRoles", hr == S_OK && out.str().find(L"<roles") == 0, out.str());
  hr = f->getMyRolesByApp(Bstr(L"eOlvestra").get(), out.out());
  Check("getMyRolesByApp", hr == S_OK && out.str().find(L"<roles") == 0, out.str());
  const Bstr b64(L"PEludm9pY2UvPg==");  // <Invoice/>
  hr = f->getDocumentTypeAndFormat(b64.get(), out.out());
  Check("getDocumentTypeAndFormat",
        hr == S_OK && out.str().find(L"<docType>Invoice</docType>") != std::wstring::npos,
        out.str());
  hr = f->transformDocument(b64.get(), Bstr(L"XML").get(), out.out());
  Check("transformDocument", hr == S_OK && out.str() == b64.str(), out.str());
  hr = f->transformDocumentByType(b64.get(), Bstr(L"Invoice").get(), Bstr(L"XML").get(),
                                  Bstr(L"XML").get(), out.out());
  Check("transformDocumentByType", hr == S_OK && out.str() == b64.str(), out.str());
  hr = f->findELocations(Bstr(L"").get(), out.out());
  Check("findELocations", hr == S_OK && out.str().find(L"<eLocations") == 0, out.str());
  hr = f->getELocationByELocationId(Bstr(L"C:SI" + a.tax).get(), out.out());
  Check("getELocationByELocationId", hr == S_OK && out.str().find(L"<eLocation") == 0, out.str());
  LONG enabled = -7;
  hr = f->isUserEDIEnabled(Bstr(a.user).get(), Bstr(a.password).get(), Bstr(a.tax).get(), &enabled);
  Check("isUserEDIEnabled: a long", hr == S_OK && (enabled == 0 || enabled == 1),
        std::to_wstring(enabled));
  hr = f->isCompanyEDIEnabled(Bstr(a.tax).get(), out.out());
  Check("isCompanyEDIEnabled", hr == S_OK && !out.str().empty(), out.str());

  Bstr coded, decoded;
  const std::wstring text = L"Ra\u010Dun \u017D 1220,00";
  hr = f->zakodiraj(Bstr(text).get(), Bstr(L"key").get(), coded.out());
  hr = SUCCEEDED(hr) ? f->odkodiraj(coded.get(), Bstr(L"key").get(), decoded.out()) : hr;
  Check("zakodiraj / odkodiraj", hr == S_OK && coded.str() != text && decoded.str() == text,
        coded.str());

  const std::wstring newPassword = a.password + L"-2";
  hr = f->changePassword(Bstr(a.password).get(), Bstr(newPassword).get());
  hr = SUCCEEDED(hr) ? f->login(Bstr(a.user).get(), Bstr(newPassword).get(), guid.out()) : hr;
  HRESULT back = f->changePassword(Bstr(newPassword).get(), Bstr(a.password).get());
  Check("changePassword: the new one logs in", hr == S_OK && !guid.str().empty() && back == S_OK,
        Hex(hr));
}

void PackMethods(IeOlvestraPack* p, const std::wstring& work) {
  WriteFile(work + L"\\doc.xml", "<Invoice/>");
  WriteFile(work + L"\\att.txt", "attachment");
  DeleteFileW((work + L"\\none.zip").c_str());
  HRESULT hr = p->getPackFN(Bstr(work + L"\\none.zip").get());
  Check("getPackFN before any pack fails and leaves an empty target",
        hr == E_UNEXPECTED && GetFileAttributesW((work + L"\\none.zip").c_str()) !=
                                  INVALID_FILE_ATTRIBUTES &&
            ReadFile(work + L"\\none.zip").empty(),
        Hex(hr));
  WriteFile(work + L"\\client-envelope.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?><envelope><header/><document>"
            "<file_name>" +
                std::string("doc.xml") + "</file_name></document></envelope>");
  SetCurrentDirectoryW(work.c_str());
  hr = p->setEnvelopeFN(Bstr(work + L"\\client-envelope.xml").get());
  hr = SUCCEEDED(hr) ? p->addDocumentFN(Bstr(work + L"\\doc.xml").get()) : hr;
  hr = SUCCEEDED(hr) ? p->addAttachmentFN(Bstr(work + L"\\att.txt").get()) : hr;
  hr = SUCCEEDED(hr) ? p->getPackFN(Bstr(work + L"\\client-pack.zip").get()) : hr;
  Check("setEnvelopeFN, addDocumentFN, addAttachmentFN, getPackFN",
        hr == S_OK && ReadFile(work + L"\\client-pack.zip").substr(0, 2) == "PK",
        Hex(hr) + L" " + ErrorDescription());
  hr = p->setPackFN(Bstr(work + L"\\client-pack.zip").get());
  hr = SUCCEEDED(hr) ? p->getPackFN(Bstr(work + L"\\client-pack-again.zip").get()) : hr;
  Check("setPackFN, getPackFN", hr == S_OK, Hex(hr));
  WriteFile(work + L"\\client-halcom.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envelope><send_data><recipient_id>"
            "<tax_id>87654321</tax_id></recipient_id></send_data><document><file_name>doc.xml"
            "</file_name></document></envelope>");
  hr = p->setHalcomEnvelopeFN(Bstr(work + L"\\client-halcom.xml").get(), Bstr(L"").get(),
                              Bstr(L"").get(), Bstr(L"").get());
  hr = SUCCEEDED(hr) ? p->getHalcomPackFN(Bstr(work + L"\\client-halcom.zip").get()) : hr;
  Check("setHalcomEnvelopeFN, getHalcomPackFN", hr == S_OK, Hex(hr) + L" " + ErrorDescription());
  hr = p->setHalcomPackFN(Bstr(work + L"\\client-halcom.zip").get());
  hr = SUCCEEDED(hr) ? p->getHalcomPackFN(Bstr(work + L"\\client-halcom-again.zip").get()) : hr;
  Check("setHalcomPackFN, getHalcomPackFN", hr == S_OK, Hex(hr));
  hr = p->setHalcomEnvelopeIclFN(Bstr(work + L"\\client-halcom.xml").get(), Bstr(L"").get(),
                                 Bstr(L"").get(), Bstr(L"").get());
  hr = SUCCEEDED(hr) ? p->getHalcomIclPackFN(Bstr(work + L"\\client-icl.zip").get()) : hr;
  Check("setHalcomEnvelopeIclFN, getHalcomIclPackFN",
        hr == S_OK && ReadFile(work + L"\\client-icl.zip").substr(0, 2) == "PK", Hex(hr));
}

// ---- late binding, errors, hostile calls ------------------------------------------------

HRESULT InvokeNamed(IDispatch* d, const std::vector<std::wstring>& names,
                    std::vector<VARIANTARG>& args, VARIANT* result, EXCEPINFO* info) {
  std::vector<LPOLESTR> raw;
  for (const std::wstring& n : names) raw.push_back(const_cast<LPOLESTR>(n.c_str()));
  std::vector<DISPID> ids(names.size());
  HRESULT hr = d->GetIDsOfNames(IID_NULL, raw.data(), static_cast<UINT>(raw.size()), 0, ids.data());
  if (FAILED(hr)) return hr;
  // args[k] is the argument of the parameter names[k + 1].
  std::vector<DISPID> named(ids.begin() + 1, ids.end());
  DISPPARAMS params{args.data(), named.data(), static_cast<UINT>(args.size()),
                    static_cast<UINT>(args.size())};
  return d->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, result, info, nullptr);
}

HRESULT InvokeById(IDispatch* d, DISPID id, std::vector<VARIANTARG>& args, VARIANT* result,
                   EXCEPINFO* info) {
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, info,
                   nullptr);
}

VARIANTARG Text(BSTR text) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = text;
  return v;
}

VARIANTARG ByRef(VARIANT* target) {
  VARIANTARG v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&v) = target;
  return v;
}

void LateBinding(IeOlvestraFunc* f, const Account& a) {
  Ref<IDispatch> d;
  f->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.out()));
  Bstr user(a.user), password(a.password), guid;
  {  // named, out of order, the output typed by reference
    std::vector<VARIANTARG> args(3);
    VariantInit(&args[0]);
    V_VT(&args[0]) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&args[0]) = guid.out();
    args[1] = Text(user.get());
    args[2] = Text(password.get());
    EXCEPINFO info{};
    HRESULT hr =
        InvokeNamed(d.p, {L"LOGIN", L"GUID", L"userName", L"password"}, args, nullptr, &info);
    Check("Invoke login with named arguments", hr == S_OK && !guid.str().empty(), Hex(hr));
  }
  {  // positional, outputs as VT_BYREF|VT_VARIANT, as VBScript passes them
    VARIANT result;
    VariantInit(&result);
    std::vector<VARIANTARG> args{ByRef(&result)};
    HRESULT hr = InvokeById(d.p, 215, args, nullptr, nullptr);
    Check("Invoke DISPID 215 (version), output by VARIANT reference",
          hr == S_OK && V_VT(&result) == VT_BSTR && SysStringLen(V_BSTR(&result)) > 0, Hex(hr));
    VariantClear(&result);
    Bstr guidText(guid.str());
    std::vector<VARIANTARG> check{ByRef(&result), Text(guidText.get())};
    hr = InvokeById(d.p, 217, check, nullptr, nullptr);
    Check("Invoke DISPID 217 (checkGUID)",
          hr == S_OK && V_VT(&result) == VT_BSTR && std::wstring(V_BSTR(&result)) == L"0", Hex(hr));
    VariantClear(&result);
  }
  {  // the retval comes back as the call's value; the omitted [out] is supplied
    Bstr in(L"abc"), key(L"k");
    std::vector<VARIANTARG> args{Text(key.get()), Text(in.get())};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = InvokeById(d.p, 218, args, &result, nullptr);
    Check("Invoke zakodiraj: retval as the result",
          hr == S_OK && V_VT(&result) == VT_BSTR && SysStringLen(V_BSTR(&result)) > 0, Hex(hr));
    VariantClear(&result);
    VARIANT dropped;
    VariantInit(&dropped);
    std::vector<VARIANTARG> none;
    hr = InvokeById(d.p, 215, none, &dropped, nullptr);
    Check("Invoke version with its [out] omitted (as JScript calls it)", hr == S_OK, Hex(hr));
  }
  {
    std::vector<VARIANTARG> none;
    HRESULT hr = InvokeById(d.p, 216, none, nullptr, nullptr);
    Check("Invoke DISPID 216: DISP_E_MEMBERNOTFOUND", hr == DISP_E_MEMBERNOTFOUND, Hex(hr));
  }
  {  // a failing method reaches the caller as DISP_E_EXCEPTION with the description
    Bstr yes(L"yes");
    std::vector<VARIANTARG> args{Text(yes.get())};
    EXCEPINFO info{};
    HRESULT hr = InvokeById(d.p, 223, args, nullptr, &info);
    Check("Invoke useSSL(\"yes\"): DISP_E_EXCEPTION with the description",
          hr == DISP_E_EXCEPTION && info.scode == E_UNEXPECTED && info.bstrDescription &&
              std::wstring(info.bstrDescription) == L"'yes' is not a valid boolean value" &&
              info.bstrSource && std::wstring(info.bstrSource) == Row("Func").progId,
          Hex(hr) + L" " + (info.bstrDescription ? info.bstrDescription : L""));
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
  }
  {  // wrong variant types: refused, not crashed
    VARIANTARG wrong;
    VariantInit(&wrong);
    V_VT(&wrong) = VT_DISPATCH;
    V_DISPATCH(&wrong) = d.p;
    std::vector<VARIANTARG> args{wrong};
    HRESULT hr = InvokeById(d.p, 223, args, nullptr, nullptr);
    Check("Invoke with an object for a BSTR: DISP_E_TYPEMISMATCH", hr == DISP_E_TYPEMISMATCH,
          Hex(hr));
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 3);
    VARIANTARG list;
    VariantInit(&list);
    V_VT(&list) = VT_ARRAY | VT_I4;
    V_ARRAY(&list) = array;
    Bstr path(L"x");
    std::vector<VARIANTARG> args2{Text(path.get()), list};
    hr = InvokeById(d.p, 204, args2, nullptr, nullptr);
    Check("Invoke with an array for a long: DISP_E_TYPEMISMATCH", hr == DISP_E_TYPEMISMATCH,
          Hex(hr));
    SafeArrayDestroy(array);
    hr = d->Invoke(215, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr);
    Check("Invoke without DISPPARAMS: E_INVALIDARG", hr == E_INVALIDARG, Hex(hr));
    DISPID id = 0;
    hr = d->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id);
    Check("GetIDsOfNames without names: E_INVALIDARG", hr == E_INVALIDARG, Hex(hr));
    std::vector<VARIANTARG> many{Text(path.get()), Text(path.get()), Text(path.get())};
    hr = InvokeById(d.p, 223, many, nullptr, nullptr);
    Check("Invoke with too many arguments: DISP_E_BADPARAMCOUNT", hr == DISP_E_BADPARAMCOUNT,
          Hex(hr));
  }
}

void Errors(IeOlvestraFunc* f) {
  HRESULT hr = f->useSSL(Bstr(L"yes").get());
  Ref<IErrorInfo> info;
  GUID guid{};
  BSTR source = nullptr, description = nullptr, file = nullptr;
  DWORD context = 99;
  const bool got = GetErrorInfo(0, info.out()) == S_OK && info.p;
  if (got) {
    info->GetGUID(&guid);
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetHelpFile(&file);
    info->GetHelpContext(&context);
  }
  Check(
      "a failure: E_UNEXPECTED and the error information (IID, ProgID, message, context 0)",
      hr == E_UNEXPECTED && got && guid == Guid(Row("Func").iid) &&
          std::wstring(source ? source : L"") == Row("Func").progId &&
          std::wstring(description ? description : L"") == L"'yes' is not a valid boolean value" &&
          context == 0,
      Hex(hr) + L" " + (description ? description : L""));
  SysFreeString(source);
  SysFreeString(description);
  SysFreeString(file);
  hr = f->useSSL(nullptr);
  Check("a NULL BSTR reads as the empty text",
        hr == E_UNEXPECTED && ErrorDescription() == L"'' is not a valid boolean value", Hex(hr));
  Ref<ISupportErrorInfo> support;
  f->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.out()));
  Check("ISupportErrorInfo: yes for its interface only",
        support.p && support->InterfaceSupportsErrorInfo(Guid(Row("Func").iid)) == S_OK &&
            support->InterfaceSupportsErrorInfo(IID_IDispatch) == S_FALSE);
  hr = f->version(nullptr);
  Check("a NULL output pointer: E_POINTER, no crash",
        hr == E_POINTER && ErrorDescription().find(L"Result") != std::wstring::npos, Hex(hr));
  LONG dummy = 0;
  hr = f->isUserEDIEnabled(nullptr, nullptr, nullptr, nullptr);
  Check("a NULL long output pointer: E_POINTER", hr == E_POINTER && dummy == 0, Hex(hr));
}

// A 64 MiB BSTR (32 Mi characters) as a document, sent and received whole.
void LargeDocument(IeOlvestraFunc* f, const std::wstring& work) {
  const UINT characters = 32u << 20;
  BSTR big = SysAllocStringLen(nullptr, characters);
  for (UINT i = 0; i < characters; ++i) big[i] = static_cast<wchar_t>(L'a' + i % 26);
  Bstr id;
  HRESULT hr = f->sendDocument(big, nullptr, id.out());
  SysFreeString(big);
  const std::wstring path = work + L"\\large.txt";
  if (hr == S_OK) hr = f->receiveDocumentFN(std::stol(id.str()), Bstr(path).get());
  const std::string back = hr == S_OK ? ReadFile(path) : std::string();
  bool same = back.size() == characters;
  for (size_t i = 0; same && i < back.size(); i += 4093)
    same = back[i] == static_cast<char>('a' + i % 26);
  Check("a 64 MiB BSTR document, sent and received whole", hr == S_OK && same,
        Hex(hr) + L" " + std::to_wstring(back.size()) + L" " + ErrorDescription());
  DeleteFileW(path.c_str());
}

// ---- the module's exports ---------------------------------------------------------------

// An export by name, typed (through void*: FARPROC's own type fits none of them).
template <class Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using Install = HRESULT(WINAPI*)(BOOL, PCWSTR);
using CanUnload = HRESULT(WINAPI*)();
using GetFunc = void(WINAPI*)(IeOlvestraFunc**);
using SetHosts = int32_t(WINAPI*)(const wchar_t*, const wchar_t*);
using SetTimeouts = int32_t(WINAPI*)(int32_t, int32_t);
using SetTimeLimits = int32_t(WINAPI*)(double, double, double);

void Exports(HMODULE module) {
  auto get = Export<GetClassObject>(module, "DllGetClassObject");
  auto canUnload = Export<CanUnload>(module, "DllCanUnloadNow");
  auto getFunc = Export<GetFunc>(module, "GetOlvestraFunc");
  Check("exports by name",
        get && canUnload && getFunc && GetProcAddress(module, "GetOlvestraPack") &&
            GetProcAddress(module, "DllRegisterServer") &&
            GetProcAddress(module, "DllUnregisterServer") && GetProcAddress(module, "DllInstall"));
  if (!get || !canUnload || !getFunc) return;

  auto install = Export<Install>(module, "DllInstall");
  Check("DllInstall with a command line other than user: E_INVALIDARG",
        install && install(TRUE, L"everyone") == E_INVALIDARG);

  void* out = reinterpret_cast<void*>(1);
  HRESULT hr = get(IID_IDispatch, IID_IClassFactory, &out);
  Check("DllGetClassObject, unknown CLSID: CLASS_E_CLASSNOTAVAILABLE, output null",
        hr == CLASS_E_CLASSNOTAVAILABLE && out == nullptr, Hex(hr));
  out = reinterpret_cast<void*>(1);
  hr = get(Guid(Row("Func").clsid), IID_IDispatch, &out);
  Check("DllGetClassObject, unsupported interface: E_NOINTERFACE", hr == E_NOINTERFACE && !out,
        Hex(hr));
  Ref<IClassFactory2> factory;
  hr = get(Guid(Row("Pack").clsid), IID_IClassFactory2, reinterpret_cast<void**>(factory.out()));
  LICINFO lic{};
  Check("DllGetClassObject: IClassFactory2, no licence needed",
        hr == S_OK && factory.p && factory->GetLicInfo(&lic) == S_OK && lic.fLicVerified, Hex(hr));

  Check("DllCanUnloadNow: S_OK with no counted object", canUnload() == S_OK);
  Ref<IUnknown> counted;
  hr = factory.p
           ? factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(counted.out()))
           : E_FAIL;
  Check("DllCanUnloadNow: S_FALSE while a factory's object lives",
        hr == S_OK && canUnload() == S_FALSE);
  counted.reset();
  factory.p->LockServer(TRUE);
  const HRESULT locked = canUnload();
  factory.p->LockServer(FALSE);
  Check("DllCanUnloadNow: S_FALSE under a server lock", locked == S_FALSE && canUnload() == S_OK);
  factory.p->LockServer(FALSE);  // one unlock too many: ignored
  factory.p->LockServer(TRUE);
  const HRESULT relocked = canUnload();
  factory.p->LockServer(FALSE);
  Check("LockServer: an unbalanced unlock does not cancel the next lock",
        relocked == S_FALSE && canUnload() == S_OK, Hex(relocked));

  getFunc(nullptr);  // no variable: nothing to do, and no crash
  IeOlvestraFunc* variable = nullptr;
  getFunc(&variable);
  IeOlvestraFunc* first = variable;
  if (first) first->AddRef();
  getFunc(&variable);
  const ULONG left = first ? first->Release() : 99;
  Check("GetOlvestraFunc twice on one variable: the first released, the second held",
        first && variable && variable != first && left == 0, std::to_wstring(left));
  Check("DllCanUnloadNow: S_OK while only plain-export objects live", canUnload() == S_OK);
  Bstr coded;
  hr = variable ? variable->zakodiraj(Bstr(L"x").get(), Bstr(L"y").get(), coded.out()) : E_FAIL;
  Check("a plain-export object works", hr == S_OK && !coded.str().empty(), Hex(hr));
  if (variable) variable->Release();

  auto timeouts = Export<SetTimeouts>(module, "eolv_SetTimeouts");
  Check("eolv_SetTimeouts (stdcall): a negative value refused",
        timeouts && timeouts(-1, 5) != 0 && timeouts(0, 0) == 0);
  auto limits = Export<SetTimeLimits>(module, "eolv_SetTimeLimits");
  Check("eolv_SetTimeLimits (stdcall, doubles): a negative value refused",
        limits && limits(0.5, -1.0, 0.0) != 0 && limits(0.0, 0.0, 0.0) == 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) {
    std::fwprintf(stderr, L"usage: ComClient SERVICE_HOST USER PASSWORD TAXNUMBER WORK_DIR\n");
    return 100;
  }
  const std::wstring host = argv[1], work = argv[5];
  const Account account{argv[2], argv[3], argv[4]};
  CoInitialize(nullptr);
  Ref<IeOlvestraFunc> f;
  HRESULT hr = CoCreateInstance(Guid(Row("Func").clsid), nullptr, CLSCTX_INPROC_SERVER,
                                Guid(Row("Func").iid), reinterpret_cast<void**>(f.out()));
  Check("CoCreateInstance by CLSID", hr == S_OK && f.p, Hex(hr));
  CLSID byProgId{};
  Ref<IeOlvestraPack> p;
  hr = CLSIDFromProgID(Row("Pack").progId, &byProgId);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(byProgId, nullptr, CLSCTX_INPROC_SERVER, Guid(Row("Pack").iid),
                          reinterpret_cast<void**>(p.out()));
  }
  Check("CoCreateInstance by ProgID", hr == S_OK && p.p, Hex(hr));
  HMODULE module = GetModuleHandleW(L"eOlvestraSOAP.dll");
  auto setHosts = module ? Export<SetHosts>(module, "eolv_SetServiceHosts") : nullptr;
  // The driver gives a dead test host in the environment: the setting function wins over it.
  Check("eolv_SetServiceHosts (stdcall) overrides the environment",
        setHosts && setHosts(nullptr, host.c_str()) == 0);
  if (f.p && p.p && module) {
    CheckTypeLibrary(f.p, "Func");
    CheckTypeLibrary(p.p, "Pack");
    FunctionMethods(f.p, account, work);
    PackMethods(p.p, work);
    LateBinding(f.p, account);
    Errors(f.p);
    LargeDocument(f.p, work);
    f.reset();
    p.reset();
    Exports(module);
  }
  CoUninitialize();
  return comcheck::Summary();
}
