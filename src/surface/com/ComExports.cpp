// The module's entry points: DllMain, the class factories, the plain exports and the
// library interface's entries that apply the deployment's settings first.
#include <windows.h>  // first: the other Windows headers build on it

#include <ocidl.h>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "surface/com/ComObject.h"

namespace eolvestra::com {
namespace {

// One factory per coclass; multiple instancing: every request makes a new object. The
// factory is part of the module, so its references do not keep the server in use.
class TClassFactory final : public IClassFactory2 {
 public:
  using Make = IUnknown* (*)(bool counted, HRESULT& hr) noexcept;
  explicit TClassFactory(Make make) : make_(make) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IClassFactory || riid == IID_IClassFactory2) {
      *out = static_cast<IClassFactory2*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    const HostFloatingPoint floatingPoint;
    HRESULT hr = S_OK;
    IUnknown* object = make_(true, hr);
    if (object == nullptr) {
      return hr;
    }
    hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    com::LockServer(lock != FALSE);
    return S_OK;
  }

  // No licence is needed: every creation is allowed, without a key.
  HRESULT STDMETHODCALLTYPE GetLicInfo(LICINFO* info) override {
    if (info == nullptr) {
      return E_POINTER;
    }
    info->cbLicInfo = sizeof(LICINFO);
    info->fRuntimeKeyAvail = FALSE;
    info->fLicVerified = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RequestLicKey(DWORD, BSTR* key) override {
    if (key != nullptr) {
      *key = nullptr;
    }
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceLic(IUnknown* outer, IUnknown*, REFIID riid, BSTR,
                                              void** out) override {
    return CreateInstance(outer, riid, out);
  }

 private:
  Make make_;
};

template <ObjectKind kind>
IUnknown* MakeObject(bool counted, HRESULT& hr) noexcept {
  return NewComObject(kind, counted, hr);
}

TClassFactory funcFactory(MakeObject<ObjectKind::Func>);
TClassFactory packFactory(MakeObject<ObjectKind::Pack>);
TClassFactory diagnosticsFactory(NewDiagnostics);

// What the library needs before its first object: the deployment's settings and the type
// library (creating a factory's first object reads it).
HRESULT Start() noexcept {
  ApplyDeploymentSettings();
  const TypeInfos* infos = nullptr;
  return LoadTypeInfos(&infos);
}

template <class Interface>
void Replace(ObjectKind kind, Interface** variable) noexcept {
  if (variable == nullptr) {
    return;
  }
  const HostFloatingPoint floatingPoint;
  ApplyDeploymentSettings();
  HRESULT hr = S_OK;
  IUnknown* fresh = NewComObject(kind, false, hr);
  if (fresh == nullptr) {
    return;  // the plain exports report no failure; the variable keeps what it held
  }
  Interface* previous = *variable;
  *variable = static_cast<Interface*>(static_cast<IDispatch*>(fresh));
  if (previous != nullptr) {
    previous->Release();
  }
}

}  // namespace
}  // namespace eolvestra::com

using eolvestra::ObjectKind;
namespace com = eolvestra::com;

extern "C" {

// Nothing but the module handle and the threads' records: no thread, no network set-up,
// no registry under the loader lock. Thread notifications stay on: a host's thread that
// ends gives its error records back here.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      com::SetModule(instance);
      break;
    case DLL_THREAD_DETACH:
      eolvestra::EndThisThread();
      break;
    case DLL_PROCESS_DETACH:
      eolvestra::EndThreadSlot();
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  const eolvestra::HostFloatingPoint floatingPoint;
  IClassFactory2* factory = nullptr;
  try {
    if (clsid == com::ClassId(ObjectKind::Func)) {
      factory = &com::funcFactory;
    } else if (clsid == com::ClassId(ObjectKind::Pack)) {
      factory = &com::packFactory;
    } else if (clsid == __uuidof(eOlvestraDiagnostics)) {
      factory = &com::diagnosticsFactory;
    }
  } catch (...) {
    return E_UNEXPECTED;
  }
  if (factory == nullptr) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT hr = factory->QueryInterface(riid, out);
  if (SUCCEEDED(hr)) {
    hr = com::Start();
    if (FAILED(hr)) {
      *out = nullptr;
    }
  }
  return hr;
}

STDAPI DllCanUnloadNow() {
  return com::ServerInUse() ? S_FALSE : S_OK;
}

void WINAPI GetOlvestraFunc(IeOlvestraFunc** variable) {
  com::Replace(ObjectKind::Func, variable);
}

void WINAPI GetOlvestraPack(IeOlvestraPack** variable) {
  com::Replace(ObjectKind::Pack, variable);
}

// The library interface's functions that the deployment's settings must come before, so
// that what the host sets wins over them and its first object is made under them; the .def
// file exports these under the library interface's names, the rest as they are.
int32_t WINAPI eolvcom_CreateObject(const char16_t* progIdOrClsid, void** obj) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_CreateObject(progIdOrClsid, obj);
}

void WINAPI eolvcom_SetMessageHandler(eolv_MessageHandler handler, void* context) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  eolv_SetMessageHandler(handler, context);
}

int32_t WINAPI eolvcom_SetCodePage(const char16_t* name) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetCodePage(name);
}

int32_t WINAPI eolvcom_SetServiceHosts(const char16_t* productionHost, const char16_t* testHost) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetServiceHosts(productionHost, testHost);
}

int32_t WINAPI eolvcom_SetCABundle(const char16_t* path) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetCABundle(path);
}

int32_t WINAPI eolvcom_SetTimeouts(int32_t connectSeconds, int32_t stallSeconds) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetTimeouts(connectSeconds, stallSeconds);
}

int32_t WINAPI eolvcom_SetTimeLimits(double connectSeconds, double stallSeconds,
                                     double totalSeconds) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetTimeLimits(connectSeconds, stallSeconds, totalSeconds);
}

int32_t WINAPI eolvcom_SetTraceFile(const char16_t* path) {
  const eolvestra::HostFloatingPoint floatingPoint;
  com::ApplyDeploymentSettings();
  return eolv_SetTraceFile(path);
}

}  // extern "C"
