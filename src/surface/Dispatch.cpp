// Late binding: names to DISPIDs and calls by DISPID with positional or named arguments,
// driven by the interface description.
#include <optional>
#include <string>
#include <vector>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/AsciiText.h"
#include "platform/os/AnsiText.h"
#include "platform/os/FloatingPoint.h"
#include "surface/Boundary.h"
#include "surface/TypeLibrary.h"
#include "surface/UeOlvestraFunc.h"

namespace eolvestra {
namespace {

// Cannot clash with a real index: argCount is 32-bit, so indices stop at least one short of this
// value.
constexpr std::size_t kNoArgument = static_cast<std::size_t>(-1);

// A failure of the call itself, before the method runs.
struct DispatchError {
  // Thrown by MatchArguments and Coerce and caught in Invoke, which passes code and message to
  // Fail. It does not derive from std::exception, so it needs its own handler ahead of the
  // catch-all there.
  std::int32_t code;
  std::string message;
};

Utf8String Utf8(std::u16string_view text) {
  return ansi::Utf16ToUtf8(text);
}

std::string Describe(const EOLV_METHOD_INFO& method, const EOLV_PARAM_INFO& param) {
  return std::string("argument '") + param.name + "' of " + method.name;
}

std::u16string VariantText(const EOLV_VARIANT& v) {
  return v.strVal == nullptr ? std::u16string() : std::u16string(v.strVal);
}

// Converts an argument to the parameter's type, as an automation host would.
void Coerce(const EOLV_VARIANT& v, const EOLV_METHOD_INFO& method, const EOLV_PARAM_INFO& param,
            CallSlot& slot) {
  const auto mismatch = [&](const std::string& why) {
    return DispatchError{EOLV_DISP_E_TYPEMISMATCH,
                         "Type mismatch in " + Describe(method, param) + ": " + why};
  };
  // With other types refused here, the final fallback in each conversion below can only mean an
  // empty variant or, for numbers and flags, a False.
  if (v.vt != EOLV_VT_EMPTY && v.vt != EOLV_VT_STRING && v.vt != EOLV_VT_INT32 &&
      v.vt != EOLV_VT_BOOL) {
    throw mismatch("unsupported variant type " + std::to_string(v.vt));
  }
  switch (param.type) {
    case EOLV_VT_STRING:
      slot.text = v.vt == EOLV_VT_STRING  ? VariantText(v)
                  : v.vt == EOLV_VT_INT32 ? ansi::Utf8ToUtf16(std::to_string(v.intVal))
                  : v.vt == EOLV_VT_BOOL  ? std::u16string(v.boolVal != 0 ? u"True" : u"False")
                                          : std::u16string();
      return;
    case EOLV_VT_INT32:
      if (v.vt == EOLV_VT_STRING) {
        const std::optional<std::int32_t> number = ascii::ParseInt32(Utf8(VariantText(v)));
        if (!number) {
          throw mismatch("'" + Utf8(VariantText(v)) + "' is not a 32-bit integer");
        }
        slot.number = *number;
      } else {
        // True counts as -1 whatever non-zero value boolVal holds, so boolVal 1 also gives -1;
        // False and empty give 0.
        slot.number = v.vt == EOLV_VT_INT32                    ? v.intVal
                      : v.vt == EOLV_VT_BOOL && v.boolVal != 0 ? -1
                                                               : 0;
      }
      return;
    case EOLV_VT_BOOL: {
      bool value = false;
      if (v.vt == EOLV_VT_STRING) {
        try {
          // StrToBool reports unreadable text by throwing; its message becomes the reason in the
          // type mismatch, so the host gets the same code as for a bad integer.
          value = StrToBool(ansi::ToAnsi(VariantText(v)));
        } catch (const std::exception& failure) {
          throw mismatch(failure.what());
        }
      } else {
        value = v.vt == EOLV_VT_INT32 ? v.intVal != 0 : v.vt == EOLV_VT_BOOL && v.boolVal != 0;
      }
      // Automation's Boolean form: all bits set for true, so an integer argument of 5 arrives as
      // -1.
      slot.flag = value ? -1 : 0;
      return;
    }
    default:
      throw mismatch("unknown parameter type");
  }
}

// For each parameter, the index of the argument that fills it (kNoArgument when none).
std::vector<std::size_t> MatchArguments(const EOLV_METHOD_INFO& method, std::uint32_t argCount,
                                        const char16_t* const* argNames) {
  // With parameters A, B and a return value R, a call giving one unnamed argument and then one
  // named "b" yields {0, 1, kNoArgument}: the first fills A by position, the second B by name, and
  // R may stay unfilled.
  std::vector<std::size_t> argOf(method.paramCount, kNoArgument);
  std::size_t nextPositional = 0;
  bool namedSeen = false;
  for (std::size_t i = 0; i < argCount; ++i) {
    // A null array means all arguments are positional; a null entry marks a single positional one.
    const char16_t* name = argNames == nullptr ? nullptr : argNames[i];
    if (name == nullptr) {
      if (namedSeen) {
        throw DispatchError{
            EOLV_DISP_E_NONAMEDARGS,
            std::string("A positional argument follows a named one in the call of ") + method.name};
      }
      if (nextPositional >= method.paramCount) {
        throw DispatchError{EOLV_DISP_E_BADPARAMCOUNT, std::string(method.name) + " takes " +
                                                           std::to_string(method.paramCount) +
                                                           " arguments, " +
                                                           std::to_string(argCount) + " given"};
      }
      argOf[nextPositional++] = i;
      continue;
    }
    namedSeen = true;
    std::size_t p = 0;
    while (p < method.paramCount && !ascii::EqualsIgnoringCase(name, method.params[p].name)) {
      ++p;
    }
    if (p == method.paramCount) {
      throw DispatchError{
          EOLV_DISP_E_NONAMEDARGS,
          std::string(method.name) + " has no parameter named '" + Utf8(name) + "'"};
    }
    // Catches a name repeated as well as a name whose parameter an earlier positional argument has
    // filled. The reverse cannot happen, as positional arguments must come first.
    if (argOf[p] != kNoArgument) {
      throw DispatchError{EOLV_DISP_E_NONAMEDARGS, "Parameter '" +
                                                       std::string(method.params[p].name) +
                                                       "' of " + method.name + " is given twice"};
    }
    argOf[p] = i;
  }
  for (std::size_t p = 0; p < method.paramCount; ++p) {
    // Pure outputs need an argument too, because its variant receives the value. Only a return
    // value may go without, as Invoke's result can take it.
    if (argOf[p] == kNoArgument && (method.params[p].flags & EOLV_PARAM_RETVAL) == 0) {
      throw DispatchError{EOLV_DISP_E_BADPARAMCOUNT,
                          "Missing " + Describe(method, method.params[p])};
    }
  }
  return argOf;
}

EOLV_VARIANT OutputVariant(const EOLV_PARAM_INFO& param, const CallSlot& slot) {
  EOLV_VARIANT v{};
  if (param.type == EOLV_VT_INT32) {
    v.vt = EOLV_VT_INT32;
    v.intVal = slot.number;
  } else {
    v.vt = EOLV_VT_STRING;
    v.strVal = NewCString(slot.text);
  }
  return v;
}

// Builds every output first, then hands them over, so a failure leaves no slot half-written.
void WriteOutputs(const EOLV_METHOD_INFO& method, const std::vector<std::size_t>& argOf,
                  const std::vector<CallSlot>& slots, EOLV_VARIANT* args, EOLV_VARIANT* result) {
  struct Pending {
    EOLV_VARIANT* target;
    EOLV_VARIANT value;
  };
  std::vector<Pending> pending;
  // A return value can be delivered twice, to its argument and to result, hence the extra place.
  pending.reserve(method.paramCount + 1);
  try {
    for (std::size_t p = 0; p < method.paramCount; ++p) {
      const EOLV_PARAM_INFO& param = method.params[p];
      if ((param.flags & EOLV_PARAM_OUT) == 0) {
        continue;
      }
      if (argOf[p] != kNoArgument) {
        // The entry goes in blank before its string is allocated. If the allocation throws,
        // clearing the blank entry is harmless; were the string made first, a failing push_back
        // would leak it.
        pending.push_back({&args[argOf[p]], EOLV_VARIANT{}});
        pending.back().value = OutputVariant(param, slots[p]);
      }
      if ((param.flags & EOLV_PARAM_RETVAL) != 0 && result != nullptr) {
        // Builds a second variant instead of sharing the first, so both strings can be freed
        // separately.
        pending.push_back({result, EOLV_VARIANT{}});
        pending.back().value = OutputVariant(param, slots[p]);
      }
    }
  } catch (...) {
    for (Pending& item : pending) {
      eolv_VariantClear(&item.value);
    }
    throw;
  }
  for (Pending& item : pending) {
    *item.target = item.value;
  }
}

std::int32_t Invoke(void* handle, std::int32_t dispid, EOLV_VARIANT* args, std::uint32_t argCount,
                    const char16_t* const* argNames, EOLV_VARIANT* result) noexcept {
  ClearErrorRecord();
  if (result != nullptr) {
    *result = EOLV_VARIANT{};
  }
  std::int32_t code = EOLV_S_OK;
  // A null kind accepts either interface; the object itself then says which description applies.
  ObjectRef object(CheckedObject(handle, nullptr, code));
  if (object.get() == nullptr) {
    return code;
  }
  const ObjectKind kind = object.get()->Kind();
  const MethodRef method = FindMethod(kind, dispid);
  if (method.info == nullptr) {
    return Fail(EOLV_DISP_E_MEMBERNOTFOUND, &kind,
                "There is no method with DISPID " + std::to_string(dispid) + " in " +
                    InterfaceInfo(kind).interfaceName,
                FailureCategory::Input);
  }
  // A null array is fine when argCount is 0: MatchArguments then either finds nothing required or
  // throws before args is read.
  if (args == nullptr && argCount != 0) {
    return Fail(EOLV_E_POINTER, &kind, "The argument array is NULL", FailureCategory::Input);
  }
  std::vector<std::size_t> argOf;
  std::vector<CallSlot> slots(method.info->paramCount);
  const SecretSlots secrets(method.info, slots);
  try {
    argOf = MatchArguments(*method.info, argCount, argNames);
    for (std::size_t p = 0; p < method.info->paramCount; ++p) {
      if ((method.info->params[p].flags & EOLV_PARAM_IN) != 0) {
        // MatchArguments has thrown already if a parameter without the retval flag lacked an
        // argument, so argOf[p] is a real index for an input that is not also a return value.
        Coerce(args[argOf[p]], *method.info, method.info->params[p], slots[p]);
      }
    }
  } catch (const DispatchError& failure) {
    return Fail(failure.code, &kind, failure.message, FailureCategory::Input);
  } catch (...) {
    return FailWithCurrentException(EOLV_DISP_E_EXCEPTION, &kind);
  }
  // Separate from the block above so that mistakes in the call keep their own codes, while a
  // failure in the method or in writing outputs becomes EOLV_DISP_E_EXCEPTION.
  return Guarded(&kind, EOLV_DISP_E_EXCEPTION, [&] {
    method.call(*object.get(), slots.data());
    WriteOutputs(*method.info, argOf, slots, args, result);
  });
}

}  // namespace
}  // namespace eolvestra

extern "C" {

void EOLV_CALL eolv_VariantClear(EOLV_VARIANT* v) {
  if (v == nullptr) {
    return;
  }
  // Only a string is freed, and it must come from NewCString, as this ends in free. The reset
  // below makes a second clear harmless.
  if (v->vt == EOLV_VT_STRING) {
    eolvestra::FreeCString(v->strVal);
  }
  *v = EOLV_VARIANT{};
}

int32_t EOLV_CALL eolv_GetIDsOfNames(void* obj, const char16_t* name, int32_t* dispid) {
  using namespace eolvestra;
  ClearErrorRecord();
  if (dispid != nullptr) {
    *dispid = -1;
  }
  std::int32_t code = EOLV_S_OK;
  TAutoObject* object = CheckedObject(obj, nullptr, code);
  if (object == nullptr) {
    return code;
  }
  const ObjectKind kind = object->Kind();
  // Checked after the object so that the error record can name its interface.
  if (dispid == nullptr) {
    return Fail(EOLV_E_POINTER, &kind, "The DISPID pointer is NULL", FailureCategory::Input);
  }
  const MethodRef method = FindMethodByName(kind, FromC(name));
  if (method.info == nullptr) {
    return Fail(EOLV_DISP_E_UNKNOWNNAME, &kind,
                std::string(InterfaceInfo(kind).interfaceName) + " has no method named '" +
                    ansi::Utf16ToUtf8(FromC(name)) + "'",
                FailureCategory::Input);
  }
  *dispid = method.info->dispid;
  return EOLV_S_OK;
}

int32_t EOLV_CALL eolv_Invoke(void* obj, int32_t dispid, EOLV_VARIANT* args, uint32_t argCount,
                              const char16_t* const* argNames, EOLV_VARIANT* result) {
  // Covers the conversion of arguments too; Guarded sets it up only around the method call and its
  // outputs.
  const eolvestra::HostFloatingPoint floatingPoint;
  return eolvestra::Invoke(obj, dispid, args, argCount, argNames, result);
}

}  // extern "C"
