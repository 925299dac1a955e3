// eOlvestraSOAP for C++ hosts: header-only RAII classes over the C interface. Texts are
// UTF-8 std::string both ways; a failed call throws eOlvestraSOAP::Error carrying the
// result code and the error record.
#ifndef EOLVESTRASOAP_HPP
#define EOLVESTRASOAP_HPP

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eOlvestraSOAP/eOlvestraSOAP.h"

namespace eOlvestraSOAP {

// Values of EOLV_FAILURE_*.
enum class FailureCategory : std::int32_t {
  // The fixed underlying type lets ReadFailureDetail cast whatever number the library reports, so
  // a category without an enumerator here is still a valid value. A switch over it needs a default
  // branch.
  None = EOLV_FAILURE_NONE,
  Connect = EOLV_FAILURE_CONNECT,
  Tls = EOLV_FAILURE_TLS,
  Timeout = EOLV_FAILURE_TIMEOUT,
  Cancelled = EOLV_FAILURE_CANCELLED,
  HttpStatus = EOLV_FAILURE_HTTP_STATUS,
  SoapFault = EOLV_FAILURE_SOAP_FAULT,
  InvalidAnswer = EOLV_FAILURE_INVALID_ANSWER,
  File = EOLV_FAILURE_FILE,
  Input = EOLV_FAILURE_INPUT,
  Other = EOLV_FAILURE_OTHER,
  UnknownHost = EOLV_FAILURE_UNKNOWN_HOST,
};

// What kind of failure, beside the description (eolv_GetFailureDetail).
struct FailureDetail {
  FailureCategory category = FailureCategory::None;
  std::int32_t httpStatus = 0;
  std::string faultCode;
  std::string cause;
};

// what() gives the description in UTF-8. The texts and the detail are owned copies, so an Error
// stays readable after later calls have cleared or replaced the thread's record.
class Error : public std::runtime_error {
 public:
  Error(std::int32_t code, const std::string& description, std::string source, std::string iid,
        FailureDetail detail = {})
      : std::runtime_error(description),
        code_(code),
        source_(std::move(source)),
        iid_(std::move(iid)),
        detail_(std::move(detail)) {}
  std::int32_t code() const noexcept { return code_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& iid() const noexcept { return iid_; }
  const FailureDetail& detail() const noexcept { return detail_; }
  FailureCategory category() const noexcept { return detail_.category; }

 private:
  std::int32_t code_;
  std::string source_;
  std::string iid_;
  FailureDetail detail_;
};

namespace detail {

// Invalid UTF-8 becomes U+FFFD.
inline std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  // The octet count is an upper bound for the UTF-16 units: one to three octets give one unit,
  // four give two, and a rejected octet gives one. The pushes below therefore stay within the
  // reserved space.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead's top bits give the sequence length: 0xE2 >> 4 is 0xE, so three octets.
    // Continuation octets (0x80 to 0xBF) and 0xF8 upwards match no pattern and get 0, which marks
    // them invalid.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // Keeps the payload bits of the lead; the loop adds six more per continuation octet. For E2 82
    // AC, c goes 0x2, 0x82, 0x20AC. Length 0 also lands in the last branch, but its value is
    // discarded because valid is then false.
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    // Must be tested before the loop: a sequence cut off by the end of the view is already invalid
    // here, so the loop never reads past it.
    bool valid = length != 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. It rejects overlong forms: C0
    // 80 decodes to 0, below the 0x80 a two-octet sequence must reach.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kMinimum[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      out.push_back(u'\uFFFD');
      // Only the lead is skipped, so decoding resumes at the very next octet and a valid character
      // after a broken sequence survives. E2 82 41 gives U+FFFD, U+FFFD, "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600 here; its upper ten
      // bits 0x3D give D83D, its lower ten bits 0x200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Unpaired surrogates become U+FFFD.
inline std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) {
    return out;
  }
  for (const char16_t* p = text; *p != 0; ++p) {
    char32_t c = *p;
    // Looking at p[1] stays inside the text: *p is not NUL, so p[1] is at worst the terminator,
    // which fails the range test and leaves *p as an unpaired surrogate.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // Reverses the split in ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra ++p consumes the low half, which would otherwise be met again as an unpaired
      // surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Picks the shortest form for the code point. U+010D takes the two-octet branch: 0xC0 | 4 and
    // 0x80 | 0x0D give C4 8D.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A text the library handed out.
class OutString {
 public:
  OutString() = default;
  ~OutString() { eolv_FreeString(text_); }
  // Not copyable, because two owners would free the same text.
  OutString(const OutString&) = delete;
  OutString& operator=(const OutString&) = delete;
  // Gives the address for an out parameter. The old text is freed and the pointer reset first, so
  // the object can be reused, and a callee that writes nothing leaves an empty str() rather than a
  // pointer to freed memory.
  char16_t** put() {
    eolv_FreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  std::string str() const { return ToUtf8(text_); }

 private:
  char16_t* text_ = nullptr;
};

// Returns false when the thread's latest call had no failure; category and both texts then keep
// what the caller had in them. The category passes through a local integer because the library
// writes an int32_t, not the enum.
inline bool ReadFailureDetail(FailureDetail& detail) {
  OutString faultCode;
  OutString cause;
  std::int32_t category = EOLV_FAILURE_NONE;
  if (eolv_GetFailureDetail(&category, &detail.httpStatus, faultCode.put(), cause.put()) !=
      EOLV_S_OK) {
    return false;
  }
  detail.category = static_cast<FailureCategory>(category);
  detail.faultCode = faultCode.str();
  detail.cause = cause.str();
  return true;
}

// Throws the error record of a failed call.
inline void Check(std::int32_t code) {
  // Anything other than EOLV_S_OK throws, EOLV_S_FALSE included, so calls for which that code is
  // an ordinary answer must not go through here.
  if (code == EOLV_S_OK) {
    return;
  }
  FailureDetail detail;
  // The result is ignored on purpose: with no detail, the Error simply carries category None.
  // Reading the detail leaves the error record in place, whereas eolv_GetErrorInfo below hands it
  // over and clears it.
  ReadFailureDetail(detail);
  OutString description;
  OutString source;
  OutString iid;
  // Without a record the message falls back to the signed decimal code: EOLV_E_UNEXPECTED reads
  // "call failed with code -2147418113".
  const bool recorded = eolv_GetErrorInfo(description.put(), source.put(), iid.put()) == EOLV_S_OK;
  const std::string text =
      recorded ? description.str() : "call failed with code " + std::to_string(code);
  throw Error(code, text, source.str(), iid.str(), std::move(detail));
}

// A UTF-16 copy of an argument that lives for the call.
class In {
 public:
  In(std::string_view utf8) : text_(ToUtf16(utf8)) {}  // NOLINT: converts at the call
  // The pointer is valid only while this In exists; as a temporary argument that is until the end
  // of the full expression holding the call. The library reads up to the first NUL, so an embedded
  // NUL in the input cuts the text short.
  operator const char16_t*() const { return text_.c_str(); }

 private:
  std::u16string text_;
};

// Frees the library's strings when invoke ends, normally or by an exception. It holds references,
// so it must be declared after the vector and the result it clears. Slots pointing at the caller's
// own text must be emptied beforehand, or they would be handed to the library to free.
struct VariantClearer {
  std::vector<EOLV_VARIANT>& variants;
  EOLV_VARIANT& result;
  ~VariantClearer() {
    for (EOLV_VARIANT& v : variants) {
      if (v.vt == EOLV_VT_STRING) {
        eolv_VariantClear(&v);
      }
    }
    eolv_VariantClear(&result);
  }
};

// Holds one reference to a library object of either kind.
template <class Handle>
class Object {
 public:
  // A borrowed pointer: no reference is added, so it is good only while some Object still holds
  // the library object.
  Handle* handle() const noexcept { return handle_; }

  // A copy shares the library object instead of duplicating it, so a change made through one copy
  // is seen through the other.
  Object(const Object& other) noexcept : handle_(other.handle_) { eolv_AddRef(handle_); }
  // The moved-from object keeps a null handle, which eolv_Release ignores; it can be destroyed or
  // assigned to, but has no library object to call.
  Object(Object&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  // The by-value parameter has already made the copy or the move. After the swap it holds the old
  // handle and releases it on return, which also makes self-assignment work.
  Object& operator=(Object other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Object() { eolv_Release(handle_); }

  // Late binding: calls the method by name with text arguments, positional, one per
  // parameter except a retval one. Returns the outputs in parameter order (numbers as
  // decimal text), then the method's value if it has one.
  std::vector<std::string> invoke(std::string_view method, const std::vector<std::string>& args) {
    // Plain out parameters need a placeholder in args: login takes the user name, the password and
    // an empty text, and returns one output, the GUID.
    std::int32_t dispid = 0;
    Check(eolv_GetIDsOfNames(handle_, In(method), &dispid));
    // Both vectors get their final size here and must not grow later: the slots point into the
    // strings of texts, and moving a short string would move its characters.
    std::vector<std::u16string> texts(args.size());
    std::vector<EOLV_VARIANT> slots(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      texts[i] = ToUtf16(args[i]);
      slots[i].vt = EOLV_VT_STRING;
      slots[i].strVal = texts[i].data();
    }
    EOLV_VARIANT result{};
    // The code is kept rather than checked at once, because a throw here would skip the clean-up
    // of outputs the library has already written.
    const std::int32_t code = eolv_Invoke(
        handle_, dispid, slots.data(), static_cast<std::uint32_t>(slots.size()), nullptr, &result);
    // A slot still pointing at our text is an input; the others hold the library's outputs.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // Compares pointers, not contents: the library replaces strVal in an out slot, while an
      // input still points into texts. Emptying the inputs keeps eolv_VariantClear away from
      // memory the library did not allocate.
      if (slots[i].vt == EOLV_VT_STRING && slots[i].strVal == texts[i].data()) {
        slots[i] = EOLV_VARIANT{};
      }
    }
    // Must stand between the loop above and Check: earlier it could free our own texts if
    // something threw, later a failed call would leak the outputs.
    VariantClearer clear{slots, result};
    Check(code);
    std::vector<std::string> outputs;
    const EOLV_INTERFACE_INFO* description = eolv_GetObjectInterface(handle_);
    for (std::uint32_t m = 0; description != nullptr && m < description->methodCount; ++m) {
      const EOLV_METHOD_INFO& info = description->methods[m];
      if (info.dispid != dispid) {
        continue;
      }
      // The second bound covers a retval parameter left out by the caller. With two arguments
      // zakodiraj has three parameters but two slots, so the loop stops at 2 and the value is
      // taken from result below.
      for (std::uint32_t p = 0; p < info.paramCount && p < slots.size(); ++p) {
        if ((info.params[p].flags & EOLV_PARAM_OUT) == 0) {
          continue;
        }
        outputs.push_back(slots[p].vt == EOLV_VT_INT32 ? std::to_string(slots[p].intVal)
                                                       : ToUtf8(slots[p].strVal));
      }
    }
    if (result.vt == EOLV_VT_STRING) {
      outputs.push_back(ToUtf8(result.strVal));
    }
    return outputs;
  }

 protected:
  // Takes over a reference the caller already owns, without eolv_AddRef; the destructor gives it
  // back. Null is allowed and is how the public constructors of the derived classes start.
  explicit Object(Handle* handle) noexcept : handle_(handle) {}
  Handle* handle_ = nullptr;
};

// The returned reference belongs to the caller, and nothing releases it until it is wrapped in a
// Function or a Pack, so wrap it at once.
inline void* CreateCounted(const char16_t* progId) {
  void* obj = nullptr;
  Check(eolv_CreateObject(progId, &obj));
  return obj;
}

}  // namespace detail

// The service client. The service state (session, endpoint) is shared by all objects.
class Function : public detail::Object<eOlvestraFunc> {
 public:
  // A new object from the plain export, not counted by DllCanUnloadNow.
  Function() : Object(nullptr) {
    // handle_ must be null before this call, as the export releases whatever the pointer held.
    GetOlvestraFunc(&handle_);
    if (handle_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  // A new object from the class factory, counted by DllCanUnloadNow.
  static Function Create() {
    // The cast is unchecked, so the ProgID and the handle type must name the same class. The
    // private constructor adopts the new reference.
    return Function(static_cast<eOlvestraFunc*>(detail::CreateCounted(EOLV_PROGID_FUNC)));
  }

  // A login whose exchange fails does not throw, since its result code is still 0. Check the
  // returned identifier, and read LastFailure() for the cause before another library call on this
  // thread replaces it.
  std::string login(std::string_view userName, std::string_view password) {
    return Text([&](char16_t** out) {
      // The In temporaries live until this return expression is complete, so their texts outlast
      // the call.
      return eOlvestraFunc_login(handle_, In(userName), In(password), out);
    });
  }
  std::string sendDocument(std::string_view document, std::string_view isArchived) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_sendDocument(handle_, In(document), In(isArchived), out);
    });
  }
  std::string sendDocumentFN(std::string_view documentFN, std::string_view isArchived) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_sendDocumentFN(handle_, In(documentFN), In(isArchived), out);
    });
  }
  void receiveDocumentFN(std::int32_t docId, std::string_view documentFN) {
    detail::Check(eOlvestraFunc_receiveDocumentFN(handle_, docId, In(documentFN)));
  }
  void changePassword(std::string_view oldPassword, std::string_view newPassword) {
    detail::Check(eOlvestraFunc_changePassword(handle_, In(oldPassword), In(newPassword)));
  }
  void receiveDocumentCommit(std::int32_t docId, bool isArchived) {
    // The C interface takes a VARIANT_BOOL here, in which true is -1, not 1.
    detail::Check(eOlvestraFunc_receiveDocumentCommit(handle_, docId, isArchived ? -1 : 0));
  }
  std::string getMyRoles() {
    return Text([&](char16_t** out) { return eOlvestraFunc_getMyRoles(handle_, out); });
  }
  std::string getMyRolesByApp(std::string_view applicationName) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_getMyRolesByApp(handle_, In(applicationName), out);
    });
  }
  std::string transformDocument(std::string_view docB64Encoded, std::string_view docFormatOut) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_transformDocument(handle_, In(docB64Encoded), In(docFormatOut), out);
    });
  }
  std::string transformDocumentByType(std::string_view docB64Encoded, std::string_view docType,
                                      std::string_view docFormatIn, std::string_view docFormatOut) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_transformDocumentByType(handle_, In(docB64Encoded), In(docType),
                                                   In(docFormatIn), In(docFormatOut), out);
    });
  }
  std::string findELocations(std::string_view filter) {
    return Text(
        [&](char16_t** out) { return eOlvestraFunc_findELocations(handle_, In(filter), out); });
  }
  std::string getELocationByELocationId(std::string_view eLocationId) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_getELocationByELocationId(handle_, In(eLocationId), out);
    });
  }
  std::string getDocumentList(std::string_view taxNumber, std::string_view filterXml) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_getDocumentList(handle_, In(taxNumber), In(filterXml), out);
    });
  }
  std::string getDocumentTypeAndFormat(std::string_view docB64Encoded) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_getDocumentTypeAndFormat(handle_, In(docB64Encoded), out);
    });
  }
  std::string version() {
    return Text([&](char16_t** out) { return eOlvestraFunc_version(handle_, out); });
  }
  // "-1" when the service's echo differs from inStr, else "0".
  std::string checkGUID(std::string_view inStr) {
    return Text([&](char16_t** out) { return eOlvestraFunc_checkGUID(handle_, In(inStr), out); });
  }
  std::string zakodiraj(std::string_view inText, std::string_view inPassword) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_zakodiraj(handle_, In(inText), In(inPassword), out);
    });
  }
  std::string odkodiraj(std::string_view inText, std::string_view inPassword) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_odkodiraj(handle_, In(inText), In(inPassword), out);
    });
  }
  std::int32_t isUserEDIEnabled(std::string_view userName, std::string_view password,
                                std::string_view TaxId) {
    std::int32_t result = 0;
    detail::Check(
        eOlvestraFunc_isUserEDIEnabled(handle_, In(userName), In(password), In(TaxId), &result));
    return result;
  }
  std::string isCompanyEDIEnabled(std::string_view TaxId) {
    return Text(
        [&](char16_t** out) { return eOlvestraFunc_isCompanyEDIEnabled(handle_, In(TaxId), out); });
  }
  std::string getDocumentListUnaccepted(std::string_view taxNumber, std::string_view filterXml) {
    return Text([&](char16_t** out) {
      return eOlvestraFunc_getDocumentListUnaccepted(handle_, In(taxNumber), In(filterXml), out);
    });
  }
  // Acts on the endpoint shared by the whole process, so it also redirects the other Function
  // objects. Hosts set with eolv_SetServiceHosts are picked up here and in useTest.
  void useSSL(std::string_view isSecure) {
    detail::Check(eOlvestraFunc_useSSL(handle_, In(isSecure)));
  }
  void useTest(std::string_view isTestEnv) {
    detail::Check(eOlvestraFunc_useTest(handle_, In(isTestEnv)));
  }

 private:
  using In = detail::In;
  explicit Function(eOlvestraFunc* handle) noexcept : Object(handle) {}

  // Runs one call with a text output. Check throws before the text is read, and OutString frees it
  // on either path; str() makes the UTF-8 copy while the library's text is still alive.
  template <class Call>
  static std::string Text(Call&& call) {
    detail::OutString out;
    detail::Check(call(out.put()));
    return out.str();
  }
};

// Document packs: one own-format pack and one Halcom pack per object.
class Pack : public detail::Object<eOlvestraPack> {
 public:
  // Copies of a Pack share its packs; a separate pair needs a newly constructed or created object.
  Pack() : Object(nullptr) {
    GetOlvestraPack(&handle_);
    if (handle_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  static Pack Create() {
    return Pack(static_cast<eOlvestraPack*>(detail::CreateCounted(EOLV_PROGID_PACK)));
  }

  void setPackFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_setPackFN(handle_, In(packFN)));
  }
  void setHalcomPackFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_setHalcomPackFN(handle_, In(packFN)));
  }
  // Nothing is returned: packFN is an input to the library, and a failure shows only as an Error.
  void getPackFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_getPackFN(handle_, In(packFN)));
  }
  void getHalcomPackFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_getHalcomPackFN(handle_, In(packFN)));
  }
  void addDocumentFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_addDocumentFN(handle_, In(packFN)));
  }
  void addAttachmentFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_addAttachmentFN(handle_, In(packFN)));
  }
  void setEnvelopeFN(std::string_view EnvelopeFN) {
    detail::Check(eOlvestraPack_setEnvelopeFN(handle_, In(EnvelopeFN)));
  }
  // Four arguments of one type in a row: the compiler does not notice swapped ones, so keep the
  // order of the C function.
  void setHalcomEnvelopeFN(std::string_view EnvelopeFN, std::string_view GUID,
                           std::string_view IssuerTaxPrefix, std::string_view RecipientTaxPrefix) {
    detail::Check(eOlvestraPack_setHalcomEnvelopeFN(handle_, In(EnvelopeFN), In(GUID),
                                                    In(IssuerTaxPrefix), In(RecipientTaxPrefix)));
  }
  void setHalcomEnvelopeIclFN(std::string_view EnvelopeFN, std::string_view GUID,
                              std::string_view IssuerTaxPrefix,
                              std::string_view RecipientTaxPrefix) {
    detail::Check(eOlvestraPack_setHalcomEnvelopeIclFN(
        handle_, In(EnvelopeFN), In(GUID), In(IssuerTaxPrefix), In(RecipientTaxPrefix)));
  }
  void getHalcomIclPackFN(std::string_view packFN) {
    detail::Check(eOlvestraPack_getHalcomIclPackFN(handle_, In(packFN)));
  }

 private:
  using In = detail::In;
  explicit Pack(eOlvestraPack* handle) noexcept : Object(handle) {}
};

// The calling thread's latest failure: after a failed call what its Error carries, and after
// a login that returned no identifier the cause it kept. Empty when the latest call had none.
inline std::optional<FailureDetail> LastFailure() {
  FailureDetail detail;
  // The local variable does not hide the namespace here, because a name before :: is looked up
  // only among namespaces, types and templates. Reading does not clear the detail, so repeated
  // calls give the same answer until the next library call on this thread.
  if (!detail::ReadFailureDetail(detail)) {
    return std::nullopt;
  }
  return detail;
}

// True when no object made by Create() is alive.
inline bool CanUnloadNow() {
  // Objects made by the public constructors are not counted, so true can be returned while such a
  // Function or Pack is still in use.
  return DllCanUnloadNow() == EOLV_S_OK;
}

}  // namespace eOlvestraSOAP

#endif  // EOLVESTRASOAP_HPP
