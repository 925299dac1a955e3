// What the COM test clients share: PASS/FAIL lines with a tally, and owners of a BSTR and
// of an interface pointer.
#pragma once

#include <windows.h>  // first: the other Windows headers build on it

#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace comcheck {

inline int passed = 0;
inline int failed = 0;

inline void Check(const char* name, bool ok, const std::wstring& detail = L"") {
  ++(ok ? passed : failed);
  std::wprintf(L"%ls %hs%ls%ls\n", ok ? L"PASS" : L"FAIL", name, detail.empty() ? L"" : L" : ",
               detail.c_str());
  std::fflush(stdout);
}

// Prints the tally; the exit code is the number of failures.
inline int Summary() {
  std::wprintf(L"%d passed, %d failed\n", passed, failed);
  return failed;
}

// An HRESULT or any other code, as eight hex digits.
inline std::wstring Hex(unsigned long value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", value);
  return text;
}

// An owned BSTR; the length is kept, so texts with U+0000 compare whole.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }
  BSTR* out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  std::wstring str() const { return text_ ? std::wstring(text_, SysStringLen(text_)) : L""; }

 private:
  BSTR text_ = nullptr;
};

template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** out() {
    reset();
    return &p;
  }
  T* operator->() const { return p; }
};

// The description of the thread's error information, empty when there is none.
inline std::wstring ErrorDescription() {
  Ref<IErrorInfo> info;
  BSTR text = nullptr;
  if (GetErrorInfo(0, info.out()) == S_OK && info.p) info->GetDescription(&text);
  std::wstring result = text ? text : L"";
  SysFreeString(text);
  return result;
}

}  // namespace comcheck
