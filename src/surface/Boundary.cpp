/*
 * Carries calls from C callers to the objects and back. CallMethod clears the old error record and
 * the outputs, checks the handle, copies the inputs into one slot per argument, runs the method on
 * the slots and copies the results out. Failures, whether found by a check or thrown, end in the
 * Fail overload taking nullopt, which stores description, source and interface id for the thread
 * and returns the code.
 */
#include "surface/Boundary.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/os/AnsiText.h"
#include "platform/os/FloatingPoint.h"
#include "surface/TypeLibrary.h"

namespace eolvestra {
namespace {

// Pairs with the malloc in NewCString; the default deleter would call delete on that memory.
struct FreeDeleter {
  void operator()(char16_t* text) const noexcept { FreeCString(text); }
};
using CString = std::unique_ptr<char16_t, FreeDeleter>;

// Widens unit by unit, which is right only for ASCII; messages in UTF-8 go through
// ansi::Utf8ToUtf16 instead.
std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

void ResetOutputs(std::initializer_list<CArg> args) noexcept {
  // Runs before the handle is checked, so a call that fails leaves null strings and zero numbers.
  // Inputs match neither output type and are passed over.
  for (const CArg& arg : args) {
    if (auto* text = std::get_if<char16_t**>(&arg); text != nullptr && *text != nullptr) {
      **text = nullptr;
    } else if (auto* number = std::get_if<std::int32_t*>(&arg);
               number != nullptr && *number != nullptr) {
      **number = 0;
    }
  }
}

void ReadInput(const CArg& arg, CallSlot& slot) {
  // An output argument matches no branch and leaves its slot as constructed.
  if (auto* text = std::get_if<const char16_t*>(&arg)) {
    slot.text = FromC(*text);
  } else if (auto* number = std::get_if<std::int32_t>(&arg)) {
    slot.number = *number;
  } else if (auto* flag = std::get_if<std::int16_t>(&arg)) {
    slot.flag = *flag;
  }
}

// Copies the outputs; every string is allocated before any is handed over.
void WriteOutputs(std::initializer_list<CArg> args, const std::vector<CallSlot>& slots) {
  // One entry per argument, so i means the same position in args, slots and texts. If an
  // allocation throws, the copies made so far are freed here and the caller still sees the nulls
  // from ResetOutputs.
  std::vector<CString> texts(slots.size());
  std::size_t i = 0;
  for (const CArg& arg : args) {
    if (auto* text = std::get_if<char16_t**>(&arg); text != nullptr && *text != nullptr) {
      texts[i].reset(NewCString(slots[i].text));
    }
    ++i;
  }
  i = 0;
  for (const CArg& arg : args) {
    if (auto* text = std::get_if<char16_t**>(&arg); text != nullptr && *text != nullptr) {
      **text = texts[i].release();
    } else if (auto* number = std::get_if<std::int32_t*>(&arg);
               number != nullptr && *number != nullptr) {
      **number = slots[i].number;
    }
    ++i;
  }
}

}  // namespace

std::u16string FromC(const char16_t* text) {
  return text == nullptr ? std::u16string() : text;
}

char16_t* NewCString(std::u16string_view text) {
  auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (copy == nullptr) {
    throw std::bad_alloc();
  }
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = u'\0';
  return copy;
}

void FreeCString(char16_t* text) noexcept {
  std::free(text);
}

std::int32_t Fail(std::int32_t code, const ObjectKind* kind, std::string_view utf8Message,
                  FailureCategory category) noexcept {
  try {
    RecordFailure(FailureDetail{category, 0, {}, std::string(utf8Message)});
    return Fail(code, kind, utf8Message, std::nullopt);
  } catch (...) {
    // Storing the detail can itself run out of memory; the error record is still attempted.
    return Fail(code, kind, utf8Message, std::nullopt);
  }
}

std::int32_t Fail(std::int32_t code, const ObjectKind* kind, std::string_view utf8Message,
                  std::nullopt_t) noexcept {
  try {
    ErrorRecord record;
    record.description = ansi::Utf8ToUtf16(utf8Message);
    if (kind != nullptr) {
      const EOLV_INTERFACE_INFO& description = InterfaceInfo(*kind);
      record.source = Widen(description.progId);
      record.iid = Widen(description.iid);
    } else {
      record.source = Widen(LibraryInfo().name);
    }
    SetErrorRecord(std::move(record));
  } catch (...) {
    ClearErrorRecord();  // out of memory: the code alone must do
  }
  return code;
}

std::int32_t FailWithCurrentException(std::int32_t code, const ObjectKind* kind) noexcept {
  try {
    // Rethrows the exception being handled to sort it by type, so this must be called from inside
    // a catch block; elsewhere a bare throw ends the process. bad_alloc comes first because it is
    // also a std::exception.
    throw;
  } catch (const std::bad_alloc&) {
    return Fail(code, kind, "Out of memory");
  } catch (const std::exception& failure) {
    try {
      RecordFailure(DetailOf(failure));
    } catch (...) {
      return Fail(code, kind, "Out of memory");
    }
    return Fail(code, kind, failure.what(), std::nullopt);
  } catch (...) {
    return Fail(code, kind, "Unknown failure");
  }
}

TAutoObject* CheckedObject(const void* handle, const ObjectKind* kind,
                           std::int32_t& code) noexcept {
  if (handle == nullptr) {
    code = Fail(EOLV_E_POINTER, kind, "The object pointer is NULL", FailureCategory::Input);
    return nullptr;
  }
  TAutoObject* object = TAutoObject::FromHandle(handle);
  if (object == nullptr) {
    code = Fail(EOLV_E_INVALIDARG, kind, "The pointer is not a live object of this library",
                FailureCategory::Input);
    return nullptr;
  }
  if (kind != nullptr && object->Kind() != *kind) {
    code = Fail(EOLV_E_INVALIDARG, kind,
                std::string("The object is not an ") + InterfaceInfo(*kind).coclassName + " object",
                FailureCategory::Input);
    return nullptr;
  }
  code = EOLV_S_OK;
  return object;
}

std::int32_t CallMethod(void* handle, ObjectKind kind, std::int32_t dispid,
                        std::initializer_list<CArg> args) noexcept {
  const HostFloatingPoint floatingPoint;
  ClearErrorRecord();
  ResetOutputs(args);
  std::int32_t code = EOLV_S_OK;
  // Keeps the object alive until this function returns, even if the method drops the host's last
  // reference.
  ObjectRef object(CheckedObject(handle, &kind, code));
  if (object.get() == nullptr) {
    return code;
  }
  // The exports come from the rows of the description, so the method and its parameter
  // types are there.
  const MethodRef method = FindMethod(kind, dispid);
  return Guarded(&kind, EOLV_E_UNEXPECTED, [&] {
    std::vector<CallSlot> slots(args.size());
    // Declared after slots, so it is destroyed while they still exist, also when the method
    // throws.
    const SecretSlots secrets(method.info, slots);
    for (std::size_t i = 0; i < args.size(); ++i) {
      ReadInput(args.begin()[i], slots[i]);
    }
    method.call(*object.get(), slots.data());
    WriteOutputs(args, slots);
  });
}

}  // namespace eolvestra
