/*
 * Carries out a bound call through the library's late binding and turns what comes back into named
 * outputs or an exception. Session makes the function or pack object at first need and keeps it
 * for later calls. Invoke lays the inputs and outputs out in Arguments, which owns what the
 * library returns until it has been converted to UTF-8. A failure is read from the library's error
 * state at once and thrown as CallError.
 */
#include "Session.h"

#include "Errors.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

// The variants of one call; frees what the library put into the output slots.
class Arguments {
 public:
  explicit Arguments(std::size_t count) : slots_(count) {}
  // Runs on a throw as well. Input slots are left out because their text belongs to the BoundCall,
  // and clearing them would free memory the library did not give.
  ~Arguments() {
    for (std::size_t i : filledByLibrary_) eolv_VariantClear(&slots_[i]);
    eolv_VariantClear(&result_);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  // Borrows the text: it has to stay alive and unchanged until the library call is over.
  void SetText(std::size_t i, const std::u16string& text) {
    slots_[i].vt = EOLV_VT_STRING;
    // The library reads input strings and never writes or frees them.
    slots_[i].strVal = const_cast<char16_t*>(text.c_str());
  }
  void SetOutput(std::size_t i) { filledByLibrary_.push_back(i); }

  EOLV_VARIANT* data() { return slots_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(slots_.size()); }
  const EOLV_VARIANT& operator[](std::size_t i) const { return slots_[i]; }
  EOLV_VARIANT& result() { return result_; }

 private:
  std::vector<EOLV_VARIANT> slots_;
  std::vector<std::size_t> filledByLibrary_;
  EOLV_VARIANT result_{};
};

std::variant<std::string, std::int32_t> ValueOf(const EOLV_VARIANT& v) {
  switch (v.vt) {
    case EOLV_VT_INT32:
      return v.intVal;
    case EOLV_VT_BOOL:
      // A boolean leaves as text, so Output needs no third type.
      return std::string(v.boolVal != 0 ? "True" : "False");
    case EOLV_VT_STRING:
      return v.strVal == nullptr ? std::string() : ToUtf8(v.strVal);
    // A slot of another type, or one the library left unset, reads as empty text.
    default:
      return std::string();
  }
}

std::string TakeErrorDescription() {
  char16_t* description = nullptr;
  if (eolv_GetErrorInfo(&description, nullptr, nullptr) != EOLV_S_OK) {
    return "the call failed without a description";
  }
  return TakeLibraryString(description);
}

FailureInfo ReadFailure() {
  FailureInfo info;
  char16_t* faultCode = nullptr;
  char16_t* cause = nullptr;
  // If the detail cannot be had, info keeps its defaults and the error is still raised.
  if (eolv_GetFailureDetail(&info.category, &info.httpStatus, &faultCode, &cause) == EOLV_S_OK) {
    info.faultCode = TakeLibraryString(faultCode);
    info.cause = TakeLibraryString(cause);
  }
  return info;
}

}  // namespace

void Session::Release::operator()(void* object) const {
  eolv_Release(object);
}

Session::Session() = default;
// The unique_ptrs release pack_ first, then func_, and skip an object that was never made.
Session::~Session() = default;

// The returned pointer stays owned by the Session; callers must not release it.
void* Session::ObjectFor(const EOLV_INTERFACE_INFO& interface) {
  if (interface.kind == EOLV_KIND_PACK) {
    if (!pack_) {
      eOlvestraPack* pack = nullptr;
      GetOlvestraPack(&pack);
      pack_.reset(pack);
    }
    return pack_.get();
  }
  if (!func_) {
    eOlvestraFunc* func = nullptr;
    GetOlvestraFunc(&func);
    func_.reset(func);
  }
  return func_.get();
}

CallResult Session::Invoke(const BoundCall& call) {
  const EOLV_METHOD_INFO& method = *call.ref.method;
  void* object = ObjectFor(*call.ref.interface);
  // The retval parameter is left out and comes back as the call's value.
  std::size_t slotCount = 0;
  for (const BoundArgument& argument : call.arguments) slotCount += !IsRetval(*argument.param);
  Arguments args(slotCount);
  // Relies on the retval parameter standing last in call.arguments: with three arguments, the last
  // a retval, slots 0 and 1 match arguments 0 and 1. Elsewhere it would shift the slots against
  // their parameters, here and when the outputs are read.
  for (std::size_t i = 0; i < slotCount; ++i) {
    const BoundArgument& argument = call.arguments[i];
    if (!IsInput(*argument.param)) {
      args.SetOutput(i);
    } else {
      args.SetText(i, argument.text);
    }
  }
  const std::int32_t code =
      eolv_Invoke(object, method.dispid, args.data(), args.size(), nullptr, &args.result());
  if (code != EOLV_S_OK) {
    // Both reads come before the throw unwinds args, whose destructor calls the library again.
    FailureInfo failure = ReadFailure();
    throw CallError(method.name, TakeErrorDescription(), std::move(failure));
  }

  CallResult result{method.name, {}};
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const EOLV_PARAM_INFO& param = *call.arguments[i].param;
    if (IsInput(param)) continue;
    result.outputs.push_back(
        Output{param.name, ValueOf(IsRetval(param) ? args.result() : args[i])});
  }
  // A login can return EOLV_S_OK and still give an empty identifier, which is made a failure here.
  // std::get requires the first output to be text; an integer there would throw
  // bad_variant_access.
  if (EqualsIgnoringCase(method.name, "login") && !result.outputs.empty() &&
      std::get<std::string>(result.outputs.front().value).empty()) {
    FailureInfo failure = ReadFailure();
    throw LoginFailed(method.name, "no session: the login failed", std::move(failure));
  }
  return result;
}

}  // namespace eolvestra::cli
