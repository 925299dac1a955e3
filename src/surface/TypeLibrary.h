#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/AutoObject.h"
#include "platform/os/SecureZero.h"

// The run-time form of the interface description in Interfaces.def: what late binding, the
// exported functions and eolv_GetLibraryInfo read, and the call into each method.
namespace eolvestra {

// One argument or output of a call; the field used is the parameter's type.
struct CallSlot {
  std::u16string text;
  std::int32_t number = 0;
  std::int16_t flag = 0;
};

// Clears the slots of the passwords and the session identifier when the call is done.
class SecretSlots {
 public:
  SecretSlots(const EOLV_METHOD_INFO* method, std::vector<CallSlot>& slots)
      : method_(method), slots_(slots) {}
  ~SecretSlots() {
    for (std::size_t i = 0; method_ && i < slots_.size() && i < method_->paramCount; ++i) {
      const std::string_view name = method_->params[i].name;
      if (name == "GUID" || name == "inStr" || name.ends_with("assword")) {
        ClearSecret(slots_[i].text);
      }
    }
  }
  SecretSlots(const SecretSlots&) = delete;
  SecretSlots& operator=(const SecretSlots&) = delete;

 private:
  const EOLV_METHOD_INFO* method_;
  std::vector<CallSlot>& slots_;
};

// Calls the method on an object of the interface's kind, one slot per parameter.
using MethodThunk = void (*)(TAutoObject& object, CallSlot* slots);

struct MethodRef {
  const EOLV_METHOD_INFO* info = nullptr;  // null: no such method
  MethodThunk call = nullptr;
  const char* help = nullptr;
};

const EOLV_LIBRARY_INFO& LibraryInfo();
const EOLV_INTERFACE_INFO& InterfaceInfo(ObjectKind kind);
MethodRef FindMethod(ObjectKind kind, std::int32_t dispid);
// Letter case ignored.
MethodRef FindMethodByName(ObjectKind kind, std::u16string_view name);

// A creatable class as the description names it: the function and pack objects, then the
// Windows DLL's objects for scripts only. What registration writes for each comes from here.
struct CoclassInfo {
  const char* coclassName;
  const char* clsid;
  const char* progId;
  const char* iid;  // of its one interface
};
std::span<const CoclassInfo> Coclasses();

}  // namespace eolvestra
