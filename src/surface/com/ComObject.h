#pragma once
// The COM face of one function or pack object: IUnknown, the dual interface's IDispatch
// through the type library (TDispatch, which the diagnostics object shares), and
// ISupportErrorInfo. The methods themselves (generated from the interface description)
// hand their arguments to Call, which runs the same object method as the library
// interface does.
#include <atomic>
#include <initializer_list>
#include <memory>
#include <variant>

#include "surface/com/ComServer.h"

namespace eolvestra::com {

// One argument of a vtable call, in interface order.
using ComArg = std::variant<BSTR, BSTR*, LONG, LONG*, VARIANT_BOOL>;

// Runs the method with that DISPID on the object; failures become E_UNEXPECTED (or
// E_POINTER for a NULL output pointer) with the thread's error information set.
HRESULT Call(TAutoObject& object, DISPID dispid, std::initializer_list<ComArg> args) noexcept;

// ITypeInfo::Invoke with a front end for script hosts: VT_BYREF|VT_VARIANT arguments of
// typed [out] parameters, omitted trailing [out] arguments, named arguments.
HRESULT Invoke(ITypeInfo* info, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept;

struct ReleaseObject {
  void operator()(TAutoObject* object) const noexcept { object->Release(); }
};

// IUnknown and the IDispatch side of a dual interface, served from its type information.
template <class Interface>
class TDispatch : public Interface {
 public:
  // `counted` objects keep the server in use.
  TDispatch(ITypeInfo* vtable, ITypeInfo* dispatch, bool counted)
      : vtable_(vtable), dispatch_(dispatch), counted_(counted) {
    if (counted_) {
      ServerObjectCreated();
    }
  }
  virtual ~TDispatch() {
    if (counted_) {
      ServerObjectDestroyed();
    }
  }
  TDispatch(const TDispatch&) = delete;
  TDispatch& operator=(const TDispatch&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(Interface)
               ? static_cast<Interface*>(this)
               : OtherInterface(riid);
    if (*out == nullptr) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) {
      return E_POINTER;
    }
    *info = nullptr;
    if (index != 0) {
      return DISP_E_BADINDEX;
    }
    *info = dispatch_;
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (riid != IID_NULL) {
      return DISP_E_UNKNOWNINTERFACE;
    }
    if (names == nullptr || ids == nullptr) {
      return E_INVALIDARG;
    }
    const HostFloatingPoint floatingPoint;
    return DispGetIDsOfNames(vtable_, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
    if (riid != IID_NULL) {
      return DISP_E_UNKNOWNINTERFACE;
    }
    if (params == nullptr) {
      return E_INVALIDARG;
    }
    const HostFloatingPoint floatingPoint;
    return com::Invoke(vtable_, static_cast<Interface*>(this), id, flags, params, result, exception,
                       argError);
  }

 protected:
  // Another interface the object answers for, or null.
  virtual void* OtherInterface(REFIID) { return nullptr; }

 private:
  ITypeInfo* vtable_;    // what ITypeInfo::Invoke calls through
  ITypeInfo* dispatch_;  // what GetTypeInfo hands to hosts
  std::atomic<ULONG> refs_{1};
  bool counted_;
};

template <class Interface>
class TComObject : public TDispatch<Interface>, public ISupportErrorInfo {
 public:
  // Takes over the reference to `object`.
  TComObject(TAutoObject* object, bool counted)
      : TDispatch<Interface>(VtableInfo(object->Kind()), DispatchInfo(object->Kind()), counted),
        object_(object) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    return TDispatch<Interface>::QueryInterface(riid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TDispatch<Interface>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TDispatch<Interface>::Release(); }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == InterfaceId(object_->Kind()) ? S_OK : S_FALSE;
  }

 protected:
  void* OtherInterface(REFIID riid) override {
    return riid == IID_ISupportErrorInfo ? static_cast<ISupportErrorInfo*>(this) : nullptr;
  }
  HRESULT Call(DISPID dispid, std::initializer_list<ComArg> args) noexcept {
    return com::Call(*object_, dispid, args);
  }

 private:
  std::unique_ptr<TAutoObject, ReleaseObject> object_;
};

// A new COM object around a new function or pack object, holding one reference; null when
// the type library cannot be loaded or memory is short (`hr` says which).
IUnknown* NewComObject(ObjectKind kind, bool counted, HRESULT& hr) noexcept;
// The same for the diagnostics object (ComDiagnostics.cpp).
IUnknown* NewDiagnostics(bool counted, HRESULT& hr) noexcept;

}  // namespace eolvestra::com
