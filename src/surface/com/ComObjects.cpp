// The two coclasses: their methods are generated from the interface description and all
// run through the same objects as the library interface.
#include <new>

#include "ComMethods.h"
#include "surface/UeOlvestraFunc.h"
#include "surface/UeOlvestraPack.h"
#include "surface/com/ComObject.h"

namespace eolvestra::com {
namespace {

class TComFunc final : public TComObject<IeOlvestraFunc> {
 public:
  using TComObject::TComObject;
  EOLV_COM_METHODS_IeOlvestraFunc
};

class TComPack final : public TComObject<IeOlvestraPack> {
 public:
  using TComObject::TComObject;
  EOLV_COM_METHODS_IeOlvestraPack
};

template <class Com, class Object>
IUnknown* Make(bool counted) {
  TAutoObject* object = NewAutoObject<Object>(false);
  Com* com = new (std::nothrow) Com(object, counted);
  if (com == nullptr) {
    object->Release();
    throw std::bad_alloc();
  }
  return static_cast<IDispatch*>(com);
}

}  // namespace

IUnknown* NewComObject(ObjectKind kind, bool counted, HRESULT& hr) noexcept {
  const TypeInfos* infos = nullptr;
  hr = LoadTypeInfos(&infos);
  if (FAILED(hr)) {
    return nullptr;
  }
  try {
    return kind == ObjectKind::Func ? Make<TComFunc, TeOlvestraFunc>(counted)
                                    : Make<TComPack, TeOlvestraPack>(counted);
  } catch (...) {
    hr = E_OUTOFMEMORY;
    return nullptr;
  }
}

}  // namespace eolvestra::com
