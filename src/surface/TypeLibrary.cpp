#include "surface/TypeLibrary.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "platform/base/AsciiText.h"
#include "surface/UeOlvestraFunc.h"
#include "surface/UeOlvestraPack.h"

namespace eolvestra {
namespace {

// The endings of these names, and of the Param aliases below, are the direction and type words
// used in Interfaces.def: the macros paste them together, so renaming one breaks the expansion.
constexpr std::uint16_t kVtText = EOLV_VT_STRING;
constexpr std::uint16_t kVtInt32 = EOLV_VT_INT32;
constexpr std::uint16_t kVtBool = EOLV_VT_BOOL;
constexpr std::uint16_t kFlagsIn = EOLV_PARAM_IN;
constexpr std::uint16_t kFlagsOut = EOLV_PARAM_OUT;
constexpr std::uint16_t kFlagsRetval = EOLV_PARAM_OUT | EOLV_PARAM_RETVAL;

// The C++ type that a parameter of the description has in the object's method.
using ParamInText = const std::u16string&;
using ParamOutText = std::u16string&;
using ParamRetvalText = std::u16string&;
using ParamInInt32 = std::int32_t;
using ParamOutInt32 = std::int32_t&;
using ParamInBool = std::int16_t;

// Picks the slot's field from the parameter type once const and reference are removed, so an input
// and an output of the same type use the same field.
template <class Param>
decltype(auto) SlotFor(CallSlot& slot) {
  using Value = std::remove_cvref_t<Param>;
  if constexpr (std::is_same_v<Value, std::u16string>) {
    // The parentheses matter: with them decltype(auto) yields a reference into the slot, without
    // them a copy, to which an output parameter could not bind.
    return (slot.text);
  } else if constexpr (std::is_same_v<Value, std::int32_t>) {
    return (slot.number);
  } else {
    // A parameter of any fourth type stops the build here instead of landing in the flag.
    static_assert(std::is_same_v<Value, std::int16_t>);
    return (slot.flag);
  }
}

// The method's type as its row describes it: a method declared otherwise does not compile.
template <class Object, class... Params>
struct Described {
  using Method = void (Object::*)(Params...);
  // The address of a method converts to this parameter only if its parameter list matches exactly,
  // which is how a row and its class are kept in step.
  static constexpr Method Exactly(Method method) { return method; }
};

// Parameter 0 takes slots[0], parameter 1 slots[1] and so on, so the array needs one slot per
// parameter. The cast to Object is unchecked: the caller must pass an object of the kind the row
// was found under.
template <class Object, class... Params, std::size_t... I>
void CallWithSlots(void (Object::*method)(Params...), TAutoObject& object, CallSlot* slots,
                   std::index_sequence<I...>) {
  (static_cast<Object&>(object).*method)(SlotFor<Params>(slots[I])...);
}

// With the method as a template argument each row gets its own plain function of one common
// signature. The lambda is there only to deduce the class and parameter types from the method
// pointer.
template <auto Method>
void Thunk(TAutoObject& object, CallSlot* slots) {
  [&]<class Object, class... Params>(void (Object::*method)(Params...)) {
    CallWithSlots(method, object, slots, std::index_sequence_for<Params...>{});
  }(Method);
}

// Each row gets a named array, for example kParamsFunc_login, that the method rows below point to.
// An array cannot have zero elements, so a row needs at least one parameter.
#define EOLV_PARAM_ROW(direction, type, name) EOLV_PARAM_INFO{#name, kVt##type, kFlags##direction},
#define EOLV_METHOD(kind, dispid, name, help, ...) \
  constexpr EOLV_PARAM_INFO kParams##kind##_##name[] = {EOLV_PP_EACH(EOLV_PARAM_ROW, __VA_ARGS__)};
#include "surface/Interfaces.def"
#undef EOLV_PARAM_ROW

// Adds to the public EOLV_METHOD_INFO what that lacks: the kind, the help text and the thunk.
struct MethodDef {
  ObjectKind kind;
  std::int32_t dispid;
  const char* name;
  const char* help;
  const EOLV_PARAM_INFO* params;
  std::uint32_t paramCount;
  MethodThunk call;
};

#define EOLV_PARAM_TYPE(direction, type, name) , Param##direction##type
#define EOLV_METHOD(kind, dispid, name, help, ...)                                            \
  MethodDef{                                                                                  \
      ObjectKind::kind,                                                                       \
      dispid,                                                                                 \
      #name,                                                                                  \
      help,                                                                                   \
      kParams##kind##_##name,                                                                 \
      static_cast<std::uint32_t>(std::size(kParams##kind##_##name)),                          \
      &Thunk<Described<TeOlvestra##kind EOLV_PP_EACH(EOLV_PARAM_TYPE, __VA_ARGS__)>::Exactly( \
          &TeOlvestra##kind::name)>},
constexpr MethodDef kDefs[] = {
#include "surface/Interfaces.def"
};
#undef EOLV_PARAM_TYPE

constexpr std::uint32_t CountOf(ObjectKind kind) {
  std::uint32_t count = 0;
  for (const MethodDef& def : kDefs) {
    count += def.kind == kind ? 1 : 0;
  }
  return count;
}

// A kind without rows gives the table's size; together with a count of 0 the range scanned is then
// empty.
constexpr std::uint32_t FirstOf(ObjectKind kind) {
  std::uint32_t index = 0;
  while (index < std::size(kDefs) && kDefs[index].kind != kind) {
    ++index;
  }
  return index;
}

// Each interface's methods must stand together, and each DISPID once in its interface.
constexpr bool WellFormed() {
  for (std::size_t i = 0; i < std::size(kDefs); ++i) {
    for (std::size_t j = i + 1; j < std::size(kDefs); ++j) {
      if (kDefs[i].kind == kDefs[j].kind &&
          (kDefs[i].dispid == kDefs[j].dispid || kDefs[j - 1].kind != kDefs[i].kind)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(WellFormed());

constexpr auto kMethods = [] {
  std::array<EOLV_METHOD_INFO, std::size(kDefs)> methods{};
  for (std::size_t i = 0; i < methods.size(); ++i) {
    methods[i] = {kDefs[i].dispid, kDefs[i].name, kDefs[i].paramCount, kDefs[i].params};
  }
  return methods;
}();

#define EOLV_INTERFACE(kind, interfaceName, iid, coclassName, clsid, progId) \
  EOLV_INTERFACE_INFO{static_cast<std::int32_t>(ObjectKind::kind),           \
                      interfaceName,                                         \
                      iid,                                                   \
                      coclassName,                                           \
                      progId,                                                \
                      clsid,                                                 \
                      CountOf(ObjectKind::kind),                             \
                      kMethods.data() + FirstOf(ObjectKind::kind)},
constexpr EOLV_INTERFACE_INFO kInterfaces[] = {
#include "surface/Interfaces.def"
};

#define EOLV_LIBRARY(name, helpString, libid, versionMajor, versionMinor, lcid) \
  constexpr EOLV_LIBRARY_INFO kLibrary = {                                      \
      name, helpString, libid, versionMajor, versionMinor, std::size(kInterfaces), kInterfaces};
#include "surface/Interfaces.def"

#define EOLV_INTERFACE(kind, interfaceName, iid, coclassName, clsid, progId) \
  CoclassInfo{coclassName, clsid, progId, iid},
#define EOLV_SCRIPT_OBJECT(kind, interfaceName, iid, coclassName, clsid, progId) \
  CoclassInfo{coclassName, clsid, progId, iid},
constexpr CoclassInfo kCoclasses[] = {
#include "surface/Interfaces.def"
};

template <class Match>
MethodRef FindWhere(ObjectKind kind, Match&& match) {
  // Confined to the rows of one kind, because the same DISPID may occur in both interfaces.
  for (std::uint32_t i = FirstOf(kind); i < FirstOf(kind) + CountOf(kind); ++i) {
    if (match(kMethods[i])) {
      return {&kMethods[i], kDefs[i].call, kDefs[i].help};
    }
  }
  return {};
}

}  // namespace

const EOLV_LIBRARY_INFO& LibraryInfo() {
  return kLibrary;
}

const EOLV_INTERFACE_INFO& InterfaceInfo(ObjectKind kind) {
  for (const EOLV_INTERFACE_INFO& description : kInterfaces) {
    if (description.kind == static_cast<std::int32_t>(kind)) {
      return description;
    }
  }
  return kInterfaces[0];  // every ObjectKind has a row
}

std::span<const CoclassInfo> Coclasses() {
  return kCoclasses;
}

MethodRef FindMethod(ObjectKind kind, std::int32_t dispid) {
  return FindWhere(kind, [dispid](const EOLV_METHOD_INFO& m) { return m.dispid == dispid; });
}

MethodRef FindMethodByName(ObjectKind kind, std::u16string_view name) {
  return FindWhere(
      kind, [name](const EOLV_METHOD_INFO& m) { return ascii::EqualsIgnoringCase(name, m.name); });
}

}  // namespace eolvestra
