// The exported method functions, one per row of Interfaces.def; the prototypes of the public
// header must agree with them, or this file does not compile.
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "surface/Boundary.h"

namespace {

// The C type of a parameter, by direction and type.
using CInText = const char16_t*;
using COutText = char16_t**;
using CRetvalText = char16_t**;
using CInInt32 = int32_t;
using COutInt32 = int32_t*;
using CInBool = int16_t;

}  // namespace

#define EOLV_C_PARAM(direction, type, name) , C##direction##type name
#define EOLV_C_ARG(direction, type, name) name,
#define EOLV_METHOD(kind, dispid, name, help, ...)                         \
  int32_t EOLV_CALL eOlvestra##kind##_##name(                              \
      eOlvestra##kind* obj EOLV_PP_EACH(EOLV_C_PARAM, __VA_ARGS__)) {      \
    return eolvestra::CallMethod(obj, eolvestra::ObjectKind::kind, dispid, \
                                 {EOLV_PP_EACH(EOLV_C_ARG, __VA_ARGS__)}); \
  }

extern "C" {
#include "surface/Interfaces.def"
}  // extern "C"
