// KitClient.exe USER PASSWORD
// A C++ program as a developer writes it from the developer's kit alone: the interfaces,
// identifiers and plain exports come from the kit's widl header and _i.c, the exports from
// one of its import libraries. Run in a folder holding the examples, with the DLL beside it
// and registered, against the sandbox named by EOLVESTRA_TEST_HOST: a login, a send and a
// pack through the plain exports, an object made by CoCreateInstance, and a failure's
// error information. Prints PASS/FAIL lines and "N passed, N failed"; the exit code is the
// number of failures.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "eOlvestraSOAP_h.h"

namespace {

int passed = 0;
int failed = 0;

void Check(const char* name, bool ok, const std::wstring& detail = L"") {
  ++(ok ? passed : failed);
  std::wprintf(L"%ls %hs%ls%ls\n", ok ? L"PASS" : L"FAIL", name, detail.empty() ? L"" : L": ",
               detail.c_str());
  std::fflush(stdout);
}

struct Bstr {
  BSTR p = nullptr;
  explicit Bstr(const wchar_t* text = nullptr) : p(text ? SysAllocString(text) : nullptr) {}
  ~Bstr() { SysFreeString(p); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  std::wstring str() const { return p ? std::wstring(p, SysStringLen(p)) : L""; }
};

template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

void ThroughExports(const wchar_t* user, const wchar_t* password) {
  Ref<IeOlvestraFunc> func;
  GetOlvestraFunc(&func.p);
  Check("GetOlvestraFunc hands out an object", func.p != nullptr);
  if (!func.p) return;
  Bstr guid, result;
  HRESULT hr = func->login(Bstr(user).p, Bstr(password).p, &guid.p);
  Check("login", SUCCEEDED(hr) && !guid.str().empty(), Hex(hr));
  hr = func->sendDocumentFN(Bstr(L"invoice.xml").p, Bstr(L"0").p, &result.p);
  Check("sendDocumentFN", SUCCEEDED(hr) && !result.str().empty(), result.str());

  Ref<IeOlvestraPack> pack;
  GetOlvestraPack(&pack.p);
  Check("GetOlvestraPack hands out an object", pack.p != nullptr);
  if (!pack.p) return;
  DeleteFileW(L"kit-pack.zip");
  hr = pack->setEnvelopeFN(Bstr(L"envelope.xml").p);
  if (SUCCEEDED(hr)) hr = pack->getPackFN(Bstr(L"kit-pack.zip").p);
  std::ifstream zip("kit-pack.zip", std::ios::binary);
  char magic[2] = {};
  zip.read(magic, 2);
  Check("setEnvelopeFN and getPackFN write a zip", SUCCEEDED(hr) && magic[0] == 'P' && magic[1] == 'K',
        Hex(hr));
}

void ThroughCom() {
  Check("__uuidof matches the kit's IID", __uuidof(IeOlvestraFunc) == IID_IeOlvestraFunc);
  Ref<IeOlvestraFunc> func;
  HRESULT hr = CoCreateInstance(CLSID_eOlvestraFunc, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IeOlvestraFunc, reinterpret_cast<void**>(&func.p));
  Check("CoCreateInstance with the kit's CLSID and IID", SUCCEEDED(hr), Hex(hr));
  if (FAILED(hr)) return;
  Bstr version;
  hr = func->version(&version.p);
  Check("version", SUCCEEDED(hr) && !version.str().empty(), version.str());

  hr = func->receiveDocumentFN(-1, Bstr(L"no-such-folder\\doc.xml").p);
  Bstr description;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetDescription(&description.p);
    info->Release();
  }
  Check("a failure: E_UNEXPECTED with its description",
        hr == E_UNEXPECTED && !description.str().empty(), description.str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fwprintf(stderr, L"usage: KitClient USER PASSWORD\n");
    return 2;
  }
  CoInitialize(nullptr);
  ThroughExports(argv[1], argv[2]);
  ThroughCom();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed;
}
