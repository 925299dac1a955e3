#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/os/AnsiText.h"
#include "service/ServiceFixture.h"

namespace eolvestra::test {

// A text the library handed out, freed with it.
struct LibraryStringDeleter {
  void operator()(char16_t* text) const { eolv_FreeString(text); }
};
using LibraryString = std::unique_ptr<char16_t, LibraryStringDeleter>;

inline std::string Utf8(const char16_t* text) {
  // The marker keeps a null text distinct from an empty one in comparisons.
  return text == nullptr ? std::string("<null>") : ansi::Utf16ToUtf8(text);
}
inline std::u16string U16(const std::string& utf8) {
  return ansi::Utf8ToUtf16(utf8);
}

// Collects one out text of a C function: `Out out; f(..., out.ptr()); out.text()`.
class Out {
 public:
  Out() = default;
  // Frees a text that was received but not read.
  ~Out() { Adopt(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  char16_t** ptr() {
    // Frees the earlier text and leaves raw_ null, so a call that writes nothing reads as null and
    // not as the previous result.
    Adopt();
    value_.reset();
    return &raw_;
  }
  bool null() {
    Adopt();
    return !value_;
  }
  std::string text() {
    Adopt();
    return Utf8(value_.get());
  }

 private:
  void Adopt() {
    if (raw_ != nullptr) {
      value_.reset(raw_);
      // Clearing raw_ leaves a single owner and makes a repeated Adopt() harmless.
      raw_ = nullptr;
    }
  }
  char16_t* raw_ = nullptr;
  LibraryString value_;
};

// The thread's error record, taken over.
struct ErrorInfo {
  int32_t code = -1;
  std::string description;
  std::string source;
  std::string iid;
};

inline ErrorInfo TakeError() {
  char16_t* d = nullptr;
  char16_t* s = nullptr;
  char16_t* i = nullptr;
  ErrorInfo info;
  info.code = eolv_GetErrorInfo(&d, &s, &i);
  // Owns the three texts until the function returns, so d, s and i stay readable below. With a
  // code other than 0 the strings stay empty.
  LibraryString hold[] = {LibraryString(d), LibraryString(s), LibraryString(i)};
  if (info.code == 0) {
    info.description = Utf8(d);
    info.source = Utf8(s);
    info.iid = Utf8(i);
  }
  return info;
}

// Owns one reference to a library object.
template <class Handle>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Handle* handle) : handle_(handle) {}
  ~Ref() { eolv_Release(handle_); }
  // Not copyable, and so not movable; NewFunc can still return one because it is built directly in
  // the caller's object.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Handle* get() const { return handle_; }
  // Does not release a held reference, so use it only on an empty Ref.
  Handle** slot() { return &handle_; }

 private:
  Handle* handle_ = nullptr;
};

// On Windows the plain creation functions are the COM server's; the factory serves alike.
inline Ref<eOlvestraFunc> NewFunc() {
  eOlvestraFunc* f = nullptr;
#if defined(_WIN32)
  eolv_CreateObject(EOLV_PROGID_FUNC, reinterpret_cast<void**>(&f));
#else
  GetOlvestraFunc(&f);
#endif
  return Ref<eOlvestraFunc>(f);
}

inline Ref<eOlvestraPack> NewPack() {
  eOlvestraPack* p = nullptr;
#if defined(_WIN32)
  eolv_CreateObject(EOLV_PROGID_PACK, reinterpret_cast<void**>(&p));
#else
  GetOlvestraPack(&p);
#endif
  return Ref<eOlvestraPack>(p);
}

// The cast is needed because the value exceeds INT32_MAX; it becomes -2147418113.
inline constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);

// A receiveDocument answer: the envelope and the document as a multipart/related body.
inline Reply ReceiveReply(const std::string& document) {
  // Includes the two dashes that open each delimiter line, so the header parameter drops them with
  // substr(2).
  const std::string boundary = "------=_Part_7_1";
  const std::string envelope = SoapEnvelope(
      "<ns:receiveDocumentResponse xmlns:ns=\"urn:x\"><ns:receiveDocumentReturn>ok"
      "</ns:receiveDocumentReturn></ns:receiveDocumentResponse>");
  const std::string body = boundary + "\r\nContent-Type: text/xml; charset=UTF-8\r\n\r\n" +
                           envelope + "\r\n" + boundary +
                           "\r\nContent-Type: application/octet-stream\r\n\r\n" + document +
                           "\r\n" + boundary + "--\r\n";
  return HttpReply(200, "OK",
                   "multipart/related; type=\"text/xml\"; boundary=\"" + boundary.substr(2) + "\"",
                   body);
}

// A SOAP fault answer.
inline Reply FaultReply(const std::string& text) {
  // The text goes into the XML unescaped, so it must be valid element content.
  return HttpReply(
      500, "Internal Server Error", "text/xml; charset=UTF-8",
      SoapEnvelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>" + text +
                   "</faultstring></soapenv:Fault>"));
}

}  // namespace eolvestra::test
