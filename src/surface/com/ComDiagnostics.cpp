// The diagnostics object for scripts: what an automation error does not carry (the kind of
// the calling thread's latest failure, its detail, a failed login's cause) and the
// versions, as read-only properties read when they are asked for.
#include <cstring>
#include <new>
#include <string>

#include "ComMethods.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/Failure.h"
#include "platform/os/AnsiText.h"
#include "surface/com/ComObject.h"

namespace eolvestra::com {
namespace {

std::u16string Ascii(const char* text) {
  return text == nullptr ? std::u16string() : std::u16string(text, text + std::strlen(text));
}

const EOLV_VERSION_INFO& Versions() {
  return *eolv_GetVersionInfo();
}

// One function per property of the description, of the same name. Reading them is no call
// of the library: the latest failure stays the one the host asks about.
struct Diagnostics {
  static std::u16string category() {
    const std::optional<FailureDetail> detail = LastFailure();
    return Ascii(eolv_FailureCategoryName(detail ? static_cast<std::int32_t>(detail->category)
                                                 : EOLV_FAILURE_NONE));
  }
  static std::u16string cause() {
    const std::optional<FailureDetail> detail = LastFailure();
    return detail ? ansi::Utf8ToUtf16(detail->cause) : std::u16string();
  }
  static std::int32_t httpStatus() {
    const std::optional<FailureDetail> detail = LastFailure();
    return detail ? detail->httpStatus : 0;
  }
  static std::u16string faultCode() {
    const std::optional<FailureDetail> detail = LastFailure();
    return detail ? ansi::Utf8ToUtf16(detail->faultCode) : std::u16string();
  }
  static std::u16string version() { return Ascii(Versions().version); }
  static std::u16string sourceRevision() { return Ascii(Versions().sourceRevision); }
  static std::u16string curlVersion() { return Ascii(Versions().curlVersion); }
  static std::u16string tlsVersion() { return Ascii(Versions().tlsVersion); }
  static std::u16string libxml2Version() { return Ascii(Versions().libxml2Version); }
  static std::u16string libzipVersion() { return Ascii(Versions().libzipVersion); }
  static std::u16string productionHost() { return Ascii(Versions().productionHost); }
  static std::u16string testHost() { return Ascii(Versions().testHost); }
  static std::u16string serviceNamespace() { return Ascii(Versions().serviceNamespace); }
};

class TComDiagnostics final : public TDispatch<IeOlvestraDiagnostics> {
 public:
  explicit TComDiagnostics(bool counted)
      : TDispatch(DiagnosticsVtableInfo(), DiagnosticsDispatchInfo(), counted) {}

 private:
  static HRESULT Read(BSTR* value, std::u16string (*get)()) noexcept {
    if (value == nullptr) return E_POINTER;
    const HostFloatingPoint floatingPoint;
    *value = nullptr;
    try {
      const std::u16string text = get();
      *value = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                 static_cast<UINT>(text.size()));
    } catch (...) {
    }
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Read(LONG* value, std::int32_t (*get)()) noexcept {
    if (value == nullptr) return E_POINTER;
    *value = get();
    return S_OK;
  }

 public:
  EOLV_COM_PROPERTIES_IeOlvestraDiagnostics
};

}  // namespace

IUnknown* NewDiagnostics(bool counted, HRESULT& hr) noexcept {
  const TypeInfos* infos = nullptr;
  hr = LoadTypeInfos(&infos);
  if (FAILED(hr)) return nullptr;
  auto* object = new (std::nothrow) TComDiagnostics(counted);
  if (object == nullptr) hr = E_OUTOFMEMORY;
  return static_cast<IDispatch*>(object);
}

}  // namespace eolvestra::com
