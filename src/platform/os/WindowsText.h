#pragma once
#if defined(_WIN32)
#include <string>
#include <string_view>

// Text helpers of the Windows platform layers.
namespace eolvestra::win32 {

// UTF-8 to the wide text Win32 calls take, and back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The system's text for an error number (GetLastError), without the trailing full stop and
// line end, as file messages quote it: "The system cannot find the file specified".
std::string SystemErrorText(unsigned long error);

}  // namespace eolvestra::win32
#endif
