// ComHosts.exe CASE SERVICE_HOST USER PASSWORD WORK_DIR
// The registered eOlvestraSOAP.dll as hosts other than a script use it, one case per run,
// each in a process of its own:
//   threads  six worker threads, each making 20,000 calls on an object of its own and
//            exiting; then the main thread carries on
//   fpu      a Delphi host's floating-point defaults (invalid operation unmasked) from the
//            first call on: service calls and a pack call work, the host's control word and
//            MXCSR come back unchanged
//   leak     a VB String variable reused as an [out] argument (VT_BYREF|VT_BSTR) through
//            IDispatch, 20,000 times: the string it held is freed
//   mta      a multithreaded-apartment client, and a call from a second thread of it
// Prints PASS/FAIL lines and "N passed, N failed"; the exit code is the number of failures.
#include <windows.h>  // first: the other Windows headers build on it

#include <oleauto.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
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

struct Args {
  std::wstring host, user, password, work;
};

#define EOLV_WIDE_(text) L##text
#define EOLV_WIDE(text) EOLV_WIDE_(text)
#define EOLV_INTERFACE(kind, name, iid, coclass, clsid, progId) \
  const wchar_t* const k##kind##Clsid = EOLV_WIDE(clsid);       \
  const wchar_t* const k##kind##Iid = EOLV_WIDE(iid);
#include "surface/Interfaces.def"

GUID Guid(const wchar_t* braced) {
  GUID guid{};
  CLSIDFromString(braced, &guid);
  return guid;
}

template <class Interface>
HRESULT Create(const wchar_t* clsid, const wchar_t* iid, Ref<Interface>& object) {
  return CoCreateInstance(Guid(clsid), nullptr, CLSCTX_INPROC_SERVER, Guid(iid),
                          reinterpret_cast<void**>(object.out()));
}

template <class Function>
Function Export(const char* name) {
  HMODULE module = GetModuleHandleW(L"eOlvestraSOAP.dll");
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// The sandbox as the test host, set through the module's stdcall settings export.
bool UseSandbox(const Args& a) {
  using SetHosts = int32_t(WINAPI*)(const wchar_t*, const wchar_t*);
  const auto set = Export<SetHosts>("eolv_SetServiceHosts");
  return set && set(nullptr, a.host.c_str()) == 0;
}

// ---- threads ----------------------------------------------------------------------------

using GetFunc = void(WINAPI*)(IeOlvestraFunc**);

struct Worker {
  GetFunc getFunc;
  int calls = 0;
  int wrong = 0;
};

// Every other call fails, so the thread holds error records when it ends.
DWORD WINAPI Work(void* parameter) {
  auto& worker = *static_cast<Worker*>(parameter);
  IeOlvestraFunc* f = nullptr;
  worker.getFunc(&f);
  if (f == nullptr) return 1;
  const Bstr text(L"Ra\u010Dun 42"), key(L"key"), no(L"no");
  for (int i = 0; i < 20000; ++i) {
    Bstr coded;
    const bool fails = i % 2 == 1;
    const HRESULT hr = fails ? f->useSSL(no.get()) : f->zakodiraj(text.get(), key.get(), coded.out());
    worker.wrong += fails ? hr != E_UNEXPECTED : hr != S_OK || coded.str().empty();
    ++worker.calls;
  }
  f->Release();
  return 0;
}

void Threads(const Args& a) {
  // The module is loaded through COM first, as a host would have it.
  Ref<IeOlvestraFunc> first;
  HRESULT hr = Create(kFuncClsid, kFuncIid, first);
  const auto getFunc = Export<GetFunc>("GetOlvestraFunc");
  Check("the module loaded", hr == S_OK && getFunc, Hex(hr));
  if (!getFunc) return;
  std::vector<Worker> workers(6, Worker{getFunc});
  std::vector<HANDLE> threads;
  for (Worker& worker : workers) {
    HANDLE thread = CreateThread(nullptr, 0, Work, &worker, 0, nullptr);
    if (thread) threads.push_back(thread);
  }
  const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(),
                                              TRUE, 120000);
  int calls = 0, wrong = 0;
  for (const Worker& worker : workers) {
    calls += worker.calls;
    wrong += worker.wrong;
  }
  for (HANDLE thread : threads) CloseHandle(thread);
  Check("six threads made 20,000 calls each and ended",
        threads.size() == 6 && waited < WAIT_OBJECT_0 + 6 && calls == 120000 && wrong == 0,
        std::to_wstring(calls) + L" calls, " + std::to_wstring(wrong) + L" wrong");
  // The main thread carries on: allocations, a service call, the error information.
  std::vector<std::wstring> texts(10000, std::wstring(100, L'x'));
  Bstr version;
  hr = UseSandbox(a) ? first->version(version.out()) : E_FAIL;
  Check("then the main thread carries on: a service call",
        hr == S_OK && version.str().find(L"eolvestra-sandbox") != std::wstring::npos, Hex(hr));
  hr = first->useSSL(Bstr(L"maybe").get());
  Check("and a failure with its description",
        hr == E_UNEXPECTED && ErrorDescription() == L"'maybe' is not a valid boolean value");
}

// ---- floating point ---------------------------------------------------------------------

struct FpuState {
  std::uint16_t x87;
  std::uint32_t mxcsr;
};

FpuState ReadFpu() {
  FpuState state{};
  asm volatile("fnstcw %0" : "=m"(state.x87));
  asm volatile("stmxcsr %0" : "=m"(state.mxcsr));
  return state;
}

void WriteFpu(const FpuState& state) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(state.x87));
  asm volatile("ldmxcsr %0" : : "m"(state.mxcsr));
}

std::wstring Show(const FpuState& s) {
  return L"CW " + Hex(s.x87) + L" MXCSR " + Hex(s.mxcsr);
}

// The defaults of a Delphi program that has not called Set8087CW($133F).
#if defined(_WIN64)
const FpuState kDelphi{0x1332, 0x1900};
#else
const FpuState kDelphi{0x1372, 0x1900};
#endif

void Fpu(const Args& a) {
  WriteFpu(kDelphi);
  const FpuState host = ReadFpu();  // as the processor keeps them (a reserved bit reads 1)
  Ref<IeOlvestraFunc> f;
  Ref<IeOlvestraPack> p;
  HRESULT hr = Create(kFuncClsid, kFuncIid, f);
  hr = SUCCEEDED(hr) ? Create(kPackClsid, kPackIid, p) : hr;
  const bool sandbox = SUCCEEDED(hr) && UseSandbox(a);
  Check("objects created under the host's settings", sandbox, Hex(hr));
  if (!sandbox) return;
  Bstr version, guid;
  hr = f->version(version.out());
  Check("first service call", hr == S_OK && !version.str().empty(), Hex(hr) + L" " + ErrorDescription());
  Check("the host's control word and MXCSR after it",
        ReadFpu().x87 == host.x87 && ReadFpu().mxcsr == host.mxcsr, Show(ReadFpu()));
  WriteFpu(kDelphi);
  hr = f->login(Bstr(a.user).get(), Bstr(a.password).get(), guid.out());
  Check("second service call", hr == S_OK && !guid.str().empty(), Hex(hr));
  const std::wstring envelope = a.work + L"\\envelope.xml";
  hr = p->setEnvelopeFN(Bstr(envelope).get());
  hr = SUCCEEDED(hr) ? p->getPackFN(Bstr(a.work + L"\\fpu-pack.zip").get()) : hr;
  Check("a pack call", hr == S_OK, Hex(hr) + L" " + ErrorDescription());
  const FpuState after = ReadFpu();
  Check("the host's control word and MXCSR at the end",
        after.x87 == host.x87 && after.mxcsr == host.mxcsr, Show(after));
  WriteFpu(kDelphi);
  using SetTimeLimits = int32_t(WINAPI*)(double, double, double);
  const auto limits = Export<SetTimeLimits>("eolv_SetTimeLimits");
  const int32_t code = limits ? limits(0.5, 0.0, 0.0) : -1;
  Check("a plain export gives them back too",
        code == 0 && ReadFpu().x87 == host.x87 && ReadFpu().mxcsr == host.mxcsr,
        Show(ReadFpu()));
}

// ---- VT_BYREF|VT_BSTR -------------------------------------------------------------------

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof(counters));
  return counters.PrivateUsage > counters.WorkingSetSize ? counters.PrivateUsage
                                                         : counters.WorkingSetSize;
}

// sendDocument(document, isArchived, [out] Result) with Result a String variable holding a
// text of 1,000 characters. The boolean rule refuses "yes" before the service is asked.
HRESULT SendWithStringVariable(IDispatch* d, BSTR* variable, DISPID id) {
  const Bstr document(L"x"), flag(L"yes");
  VARIANTARG args[3];
  for (VARIANTARG& arg : args) VariantInit(&arg);
  V_VT(&args[0]) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&args[0]) = variable;
  V_VT(&args[1]) = VT_BSTR;
  V_BSTR(&args[1]) = flag.get();
  V_VT(&args[2]) = VT_BSTR;
  V_BSTR(&args[2]) = document.get();
  DISPPARAMS params{args, nullptr, 3, 0};
  EXCEPINFO info{};
  const HRESULT hr = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  return hr;
}

void Leak(const Args& a) {
  Ref<IDispatch> d;
  HRESULT hr = CoCreateInstance(Guid(kFuncClsid), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(d.out()));
  Check("created", hr == S_OK, Hex(hr));
  if (FAILED(hr)) return;
  const std::wstring text(1000, L'v');
  int refused = 0;
  SIZE_T before = 0;
  for (int i = 0; i < 21000; ++i) {
    if (i == 1000) before = PrivateBytes();  // after the first allocations settled
    BSTR variable = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    refused += SendWithStringVariable(d.p, &variable, 202) == DISP_E_EXCEPTION;
    SysFreeString(variable);
  }
  const SIZE_T grown = PrivateBytes() - before;
  Check("20,000 calls with a String variable as the [out] argument: no growth",
        refused == 21000 && grown < (8u << 20),
        std::to_wstring(refused) + L" refused, grown by " + std::to_wstring(grown >> 10) + L" KiB");
  // A call that succeeds replaces the variable's text with the result.
  BSTR variable = SysAllocString(L"the old text");
  VARIANTARG arg;
  VariantInit(&arg);
  V_VT(&arg) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&arg) = &variable;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  hr = UseSandbox(a) ? d->Invoke(215, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                 nullptr)
                     : E_FAIL;
  Check("a String variable receives the result",
        hr == S_OK && variable && std::wstring(variable).find(L"eolvestra-sandbox") != std::wstring::npos, Hex(hr));
  SysFreeString(variable);
}

// ---- a multithreaded apartment -------------------------------------------------------------

struct SecondThread {
  IeOlvestraFunc* proxy;
  HRESULT hr = E_FAIL;
  std::wstring coded;
};

DWORD WINAPI CallFromSecondThread(void* parameter) {
  auto& call = *static_cast<SecondThread*>(parameter);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Bstr coded;
  call.hr = call.proxy->zakodiraj(Bstr(L"second").get(), Bstr(L"key").get(), coded.out());
  call.coded = coded.str();
  CoUninitialize();
  return 0;
}

void Mta(const Args& a) {
  Ref<IeOlvestraFunc> f;
  HRESULT hr = Create(kFuncClsid, kFuncIid, f);
  Check("an MTA client creates the function object", hr == S_OK && f.p, Hex(hr));
  Ref<IeOlvestraPack> p;
  hr = Create(kPackClsid, kPackIid, p);
  Check("and the pack object", hr == S_OK && p.p, Hex(hr));
  if (!f.p) return;
  Bstr version;
  hr = UseSandbox(a) ? f->version(version.out()) : E_FAIL;
  Check("a service call through the apartment's proxy",
        hr == S_OK && version.str().find(L"eolvestra-sandbox") != std::wstring::npos, Hex(hr));
  // (Wine's proxies do not carry the error information across; Windows' do.)
  hr = f->useSSL(Bstr(L"maybe").get());
  Check("a failure's code crosses the apartments", hr == E_UNEXPECTED, Hex(hr));
  SecondThread call{f.p, E_FAIL, {}};
  HANDLE thread = CreateThread(nullptr, 0, CallFromSecondThread, &call, 0, nullptr);
  const DWORD waited = thread ? WaitForSingleObject(thread, 60000) : WAIT_FAILED;
  if (thread) CloseHandle(thread);
  Bstr decoded;
  const HRESULT back = call.hr == S_OK
                           ? f->odkodiraj(Bstr(call.coded).get(), Bstr(L"key").get(), decoded.out())
                           : call.hr;
  Check("a call from a second thread of the apartment",
        waited == WAIT_OBJECT_0 && back == S_OK && decoded.str() == L"second", Hex(call.hr));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) {
    std::fwprintf(stderr, L"usage: ComHosts threads|fpu|leak|mta SERVICE_HOST USER PASSWORD WORK_DIR\n");
    return 100;
  }
  const std::wstring which = argv[1];
  const Args args{argv[2], argv[3], argv[4], argv[5]};
  CoInitializeEx(nullptr, which == L"mta" ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
  if (which == L"threads") {
    Threads(args);
  } else if (which == L"fpu") {
    Fpu(args);
  } else if (which == L"leak") {
    Leak(args);
  } else if (which == L"mta") {
    Mta(args);
  } else {
    Check("a known case", false, which);
  }
  CoUninitialize();
  return comcheck::Summary();
}
