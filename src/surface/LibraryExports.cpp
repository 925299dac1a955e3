// Creation, reference counting, the live-object count, strings, the error record and the
// type description.
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/AsciiText.h"
#include "platform/base/AutoObject.h"
#include "platform/os/AnsiText.h"
#include "surface/Boundary.h"
#include "surface/TypeLibrary.h"
#include "surface/UeOlvestraFunc.h"
#include "surface/UeOlvestraPack.h"

namespace eolvestra {
namespace {

// counted is true for eolv_CreateObject and false for the plain exports; DllCanUnloadNow looks at
// the counted objects alone.
template <class Object>
TAutoObject* Create(bool counted) {
  return NewAutoObject<Object>(counted);
}

// The plain exports report no failure: without memory the variable keeps what it held.
template <class Object, class Handle>
void Replace(Handle** variable) noexcept {
  if (variable == nullptr) {
    return;
  }
  TAutoObject* fresh = nullptr;
  try {
    // Created before the old object is touched; releasing first would leave the variable pointing
    // at a released object if creation failed.
    fresh = Create<Object>(false);
  } catch (...) {
    return;
  }
  // Reads the old handle before it is overwritten, so the variable must be initialised, to null or
  // to an object. Release comes last, when the variable no longer shows the old object.
  TAutoObject* previous = TAutoObject::FromHandle(*variable);
  *variable = reinterpret_cast<Handle*>(fresh);
  if (previous != nullptr) {
    previous->Release();
  }
}

}  // namespace
}  // namespace eolvestra

extern "C" {

uint32_t EOLV_CALL eolv_AddRef(void* obj) {
  // A handle that FromHandle does not recognise gives 0 and changes nothing.
  eolvestra::TAutoObject* object = eolvestra::TAutoObject::FromHandle(obj);
  return object == nullptr ? 0 : object->AddRef();
}

uint32_t EOLV_CALL eolv_Release(void* obj) {
  eolvestra::TAutoObject* object = eolvestra::TAutoObject::FromHandle(obj);
  return object == nullptr ? 0 : object->Release();
}

#if !defined(_WIN32)  // the COM server has its own, handing out interface pointers
void EOLV_CALL GetOlvestraFunc(eOlvestraFunc** obj) {
  eolvestra::Replace<eolvestra::TeOlvestraFunc>(obj);
}

void EOLV_CALL GetOlvestraPack(eOlvestraPack** obj) {
  eolvestra::Replace<eolvestra::TeOlvestraPack>(obj);
}
#endif

int32_t EOLV_CALL eolv_CreateObject(const char16_t* progIdOrClsid, void** obj) {
  using namespace eolvestra;
  ClearErrorRecord();
  if (obj == nullptr) {
    return Fail(EOLV_E_POINTER, nullptr, "The output pointer is NULL", FailureCategory::Input);
  }
  *obj = nullptr;
  const std::u16string name = FromC(progIdOrClsid);
  for (const ObjectKind kind : {ObjectKind::Func, ObjectKind::Pack}) {
    const EOLV_INTERFACE_INFO& description = InterfaceInfo(kind);
    // Compares the whole text ignoring case, so a class id must be written just as in the
    // description, braces included if it has them.
    if (ascii::EqualsIgnoringCase(name, description.progId) ||
        ascii::EqualsIgnoringCase(name, description.clsid)) {
      // From here the kind is known, so an exception is recorded under that interface; *obj then
      // stays null.
      return Guarded(&kind, EOLV_E_UNEXPECTED, [&] {
        *obj =
            kind == ObjectKind::Func ? Create<TeOlvestraFunc>(true) : Create<TeOlvestraPack>(true);
      });
    }
  }
  return Fail(EOLV_E_CLASSNOTAVAILABLE, nullptr,
              "Class not available: '" + ansi::Utf16ToUtf8(name) + "'", FailureCategory::Input);
}

#if !defined(_WIN32)
int32_t EOLV_CALL DllCanUnloadNow(void) {
  return eolvestra::CountedObjectCount() == 0 ? EOLV_S_OK : EOLV_S_FALSE;
}
#endif

void EOLV_CALL eolv_FreeString(char16_t* text) {
  eolvestra::FreeCString(text);
}

int32_t EOLV_CALL eolv_GetErrorInfo(char16_t** description, char16_t** source, char16_t** iid) {
  using namespace eolvestra;
  // Cleared before the record is taken, so the outputs are null also when there is none.
  for (char16_t** out : {description, source, iid}) {
    if (out != nullptr) {
      *out = nullptr;
    }
  }
  std::optional<ErrorRecord> record = TakeErrorRecord();
  if (!record) {
    return EOLV_S_FALSE;
  }
  // Parallel arrays: index 0 is the description, 1 the source, 2 the interface id. All copies are
  // made before any output is set, so the host gets all the texts it asked for or none.
  char16_t* texts[3] = {nullptr, nullptr, nullptr};
  const std::u16string* fields[3] = {&record->description, &record->source, &record->iid};
  char16_t** outs[3] = {description, source, iid};
  try {
    for (int i = 0; i < 3; ++i) {
      if (outs[i] != nullptr) {
        texts[i] = NewCString(*fields[i]);
      }
    }
  } catch (...) {
    // Out of memory: the record is gone either way; report that there was one.
    for (char16_t* text : texts) {
      // Entries not reached yet are null, which free accepts.
      FreeCString(text);
    }
    return EOLV_S_OK;
  }
  for (int i = 0; i < 3; ++i) {
    if (outs[i] != nullptr) {
      *outs[i] = texts[i];
    }
  }
  return EOLV_S_OK;
}

const EOLV_LIBRARY_INFO* EOLV_CALL eolv_GetLibraryInfo(void) {
  return &eolvestra::LibraryInfo();
}

const EOLV_INTERFACE_INFO* EOLV_CALL eolv_GetInterfaceInfo(int32_t kind) {
  using eolvestra::ObjectKind;
  // Checked before the cast below, so InterfaceInfo is asked only about the two known kinds.
  if (kind != EOLV_KIND_FUNC && kind != EOLV_KIND_PACK) {
    return nullptr;
  }
  return &eolvestra::InterfaceInfo(static_cast<ObjectKind>(kind));
}

const EOLV_INTERFACE_INFO* EOLV_CALL eolv_GetObjectInterface(void* obj) {
  eolvestra::TAutoObject* object = eolvestra::TAutoObject::FromHandle(obj);
  // Points into the library's own description, so the host must not free it.
  return object == nullptr ? nullptr : &eolvestra::InterfaceInfo(object->Kind());
}

const char* EOLV_CALL eolv_GetMethodHelp(int32_t kind, int32_t dispid) {
  using eolvestra::ObjectKind;
  if (kind != EOLV_KIND_FUNC && kind != EOLV_KIND_PACK) {
    return nullptr;
  }
  // Needs no object: the kind number alone selects the description to search.
  return eolvestra::FindMethod(static_cast<ObjectKind>(kind), dispid).help;
}

}  // extern "C"
