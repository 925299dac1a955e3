// One sendDocumentFN or receiveDocumentFN through the DLL's own vtable, as a Windows host
// makes it, for bench/run.sh: loads the DLL, points its test host at the benchmark server,
// makes one version call and times the one call after it. Prints "BEFORE PEAK SECONDS" as the benchmark's Linux child does:
// the working set just before the call and the process's peak working set, in bytes, and
// the call's wall time.
//   WineHost.exe DLL HOST:PORT send|receive FILE
#include "HostFigures.h"  // first: it brings windows.h

#include <oleauto.h>

#include <cstdio>
#include <string>

#include "eOlvestraSOAP_idl.h"

namespace {

using eolvestra::bench::Now;
using eolvestra::bench::WorkingSet;
using GetFunc = void(WINAPI*)(IeOlvestraFunc**);
using SetHosts = int32_t(WINAPI*)(const wchar_t*, const wchar_t*);

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Bstr {
  BSTR text = nullptr;
  explicit Bstr(const wchar_t* value = nullptr) : text(value ? SysAllocString(value) : nullptr) {}
  ~Bstr() { SysFreeString(text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

int Fail(const wchar_t* what, HRESULT hr) {
  std::fwprintf(stderr, L"WineHost: %ls failed (0x%08lx)\n", what, static_cast<unsigned long>(hr));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fwprintf(stderr, L"usage: WineHost DLL HOST:PORT send|receive FILE\n");
    return 2;
  }
  const std::wstring mode = argv[3];
  HMODULE module = LoadLibraryW(argv[1]);
  if (!module) return Fail(L"LoadLibrary", HRESULT_FROM_WIN32(GetLastError()));
  auto getFunc = Export<GetFunc>(module, "GetOlvestraFunc");
  auto setHosts = Export<SetHosts>(module, "eolv_SetServiceHosts");
  if (!getFunc || !setHosts) return Fail(L"finding the exports", E_FAIL);
  if (setHosts(nullptr, argv[2]) != 0) return Fail(L"eolv_SetServiceHosts", E_FAIL);
  IeOlvestraFunc* func = nullptr;
  getFunc(&func);
  if (!func) return Fail(L"GetOlvestraFunc", E_POINTER);
  Bstr yes(L"1"), no(L"0"), file(argv[4]), result;
  HRESULT hr = func->useTest(yes.text);
  if (FAILED(hr)) return Fail(L"useTest", hr);
  // One call first, as BareHost starts curl before its timed call: the DLL's libraries are
  // started and its connection is open, so only the transfer is timed.
  Bstr version;
  hr = func->version(&version.text);
  if (FAILED(hr)) return Fail(L"version", hr);
  const std::size_t base = WorkingSet(false);
  const double start = Now();
  if (mode == L"send") {
    hr = func->sendDocumentFN(file.text, no.text, &result.text);
  } else if (mode == L"receive") {
    hr = func->receiveDocumentFN(42, file.text);
  } else {
    return Fail(L"choosing send or receive", E_INVALIDARG);
  }
  const double seconds = Now() - start;
  if (FAILED(hr)) return Fail(mode.c_str(), hr);
  eolvestra::bench::PrintFigures(base, seconds);
  func->Release();
  return 0;
}
