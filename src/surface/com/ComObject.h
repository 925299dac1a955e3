#pragma once
// The COM face of one function or pack object: IUnknown, the dual interface's IDispatch
// through the type library, and ISupportErrorInfo. The methods themselves (generated from
// the interface description) hand their arguments to Call, which runs the same object
// method as the library interface does.
#include <atomic>
#include <initializer_list>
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

template <class Interface>
class TComObject : public Interface, public ISupportErrorInfo {
 public:
  // Takes over the reference to `object`; `counted` objects keep the server in use.
  TComObject(TAutoObject* object, bool counted) : object_(object), counted_(counted) {
    if (counted_) {
      ServerObjectCreated();
    }
  }
  virtual ~TComObject() {
    if (counted_) {
      ServerObjectDestroyed();
    }
  }
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == InterfaceId(Kind())) {
      *out = static_cast<Interface*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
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
    *info = DispatchInfo(Kind());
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
    return DispGetIDsOfNames(VtableInfo(Kind()), names, count, ids);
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
    return com::Invoke(VtableInfo(Kind()), static_cast<Interface*>(this), id, flags, params, result,
                       exception, argError);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == InterfaceId(Kind()) ? S_OK : S_FALSE;
  }

 protected:
  HRESULT Call(DISPID dispid, std::initializer_list<ComArg> args) noexcept {
    return com::Call(*object_, dispid, args);
  }

 private:
  ObjectKind Kind() const noexcept { return object_->Kind(); }

  std::unique_ptr<TAutoObject, ReleaseObject> object_;
  std::atomic<ULONG> refs_{1};
  bool counted_;
};

// A new COM object around a new function or pack object, holding one reference; null when
// the type library cannot be loaded or memory is short (`hr` says which).
IUnknown* NewComObject(ObjectKind kind, bool counted, HRESULT& hr) noexcept;

}  // namespace eolvestra::com
