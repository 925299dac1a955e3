// Vtable calls: BSTRs in with their length, outputs out as BSTRs, failures as error info.
#include <memory>
#include <string>
#include <vector>

#include "surface/Boundary.h"
#include "surface/TypeLibrary.h"
#include "surface/com/ComObject.h"

namespace eolvestra::com {
namespace {

struct FreeBstr {
  void operator()(BSTR text) const noexcept { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, FreeBstr>;

// A BSTR carries its length: a U+0000 inside the text stays, and NULL is the empty text.
std::u16string FromBstr(BSTR text) {
  if (text == nullptr) {
    return {};
  }
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

Bstr ToBstr(const std::u16string& text) {
  Bstr copy(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                              static_cast<UINT>(text.size())));
  if (copy == nullptr) {
    throw std::bad_alloc();
  }
  return copy;
}

bool IsNullOutput(const ComArg& arg) {
  if (auto* text = std::get_if<BSTR*>(&arg)) {
    return *text == nullptr;
  }
  if (auto* number = std::get_if<LONG*>(&arg)) {
    return *number == nullptr;
  }
  return false;
}

// [out] parameters carry nothing in; they read as empty until the method succeeded.
void ResetOutput(const ComArg& arg) {
  if (auto* text = std::get_if<BSTR*>(&arg)) {
    **text = nullptr;
  } else if (auto* number = std::get_if<LONG*>(&arg)) {
    **number = 0;
  }
}

void ReadInput(const ComArg& arg, CallSlot& slot) {
  if (auto* text = std::get_if<BSTR>(&arg)) {
    slot.text = FromBstr(*text);
  } else if (auto* number = std::get_if<LONG>(&arg)) {
    slot.number = *number;
  } else if (auto* flag = std::get_if<VARIANT_BOOL>(&arg)) {
    slot.flag = *flag;
  }
}

// Every string is allocated before any is handed over, so a shortage leaves all empty.
void WriteOutputs(std::initializer_list<ComArg> args, const std::vector<CallSlot>& slots) {
  std::vector<Bstr> texts(slots.size());
  std::size_t i = 0;
  for (const ComArg& arg : args) {
    if (std::holds_alternative<BSTR*>(arg)) {
      texts[i] = ToBstr(slots[i].text);
    }
    ++i;
  }
  i = 0;
  for (const ComArg& arg : args) {
    if (auto* text = std::get_if<BSTR*>(&arg)) {
      **text = texts[i].release();
    } else if (auto* number = std::get_if<LONG*>(&arg)) {
      **number = slots[i].number;
    }
    ++i;
  }
}

}  // namespace

HRESULT Call(TAutoObject& object, DISPID dispid, std::initializer_list<ComArg> args) noexcept {
  const HostFloatingPoint floatingPoint;
  ClearErrorRecord();
  SetErrorInfo(0, nullptr);
  const ObjectKind kind = object.Kind();
  const MethodRef method = FindMethod(kind, dispid);
  if (method.info == nullptr || method.info->paramCount != args.size()) {
    return Fail(E_UNEXPECTED, kind, "Internal error: the method does not match its description");
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsNullOutput(args.begin()[i])) {
      return Fail(E_POINTER, kind,
                  std::string("The output pointer '") + method.info->params[i].name + "' of " +
                      method.info->name + " is NULL");
    }
  }
  for (const ComArg& arg : args) {
    ResetOutput(arg);
  }
  const std::int32_t code = Guarded(&kind, E_UNEXPECTED, [&] {
    std::vector<CallSlot> slots(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      ReadInput(args.begin()[i], slots[i]);
    }
    method.call(object, slots.data());
    WriteOutputs(args, slots);
  });
  return code == S_OK ? S_OK : InstallErrorRecord(code);
}

}  // namespace eolvestra::com
