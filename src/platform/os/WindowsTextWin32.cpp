/*
 * Converts between UTF-8 and the wide text of Win32 through the ansi helpers, and turns error
 * numbers into text. A wchar_t is 16 bits on Windows, so wstring and u16string can be copied unit
 * by unit.
 */
#include <windows.h>

#include <memory>

#include "platform/os/AnsiText.h"
#include "platform/os/WindowsText.h"

namespace eolvestra::win32 {

std::wstring Wide(std::string_view utf8) {
  const std::u16string wide = ansi::Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8(std::wstring_view wide) {
  return ansi::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocated the buffer with LocalAlloc; this owner frees it on each way out, and text
  // below only views it.
  std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
  std::wstring_view text(buffer ? buffer : L"", length);
  while (!text.empty() && (text.back() == L'.' || text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L' ')) {
    text.remove_suffix(1);
  }
  // Also reached when the system has no text for the number, since length is then 0.
  if (text.empty()) return "System error " + std::to_string(error);
  return Utf8(text);
}

}  // namespace eolvestra::win32
