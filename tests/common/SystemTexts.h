#pragma once
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "platform/os/WindowsText.h"
#endif

// The system's own reasons that file messages quote, as this system words them.
namespace eolvestra::test {

// A missing file, and a file in a folder that is not there.
inline std::string FileNotFoundText() {
#if defined(_WIN32)
  return win32::SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
  return "No such file or directory";
#endif
}
inline std::string PathNotFoundText() {
#if defined(_WIN32)
  return win32::SystemErrorText(ERROR_PATH_NOT_FOUND);
#else
  return "No such file or directory";
#endif
}

// A file the caller may not write, and a folder where a file was to be written.
inline std::string AccessDeniedText() {
#if defined(_WIN32)
  return win32::SystemErrorText(ERROR_ACCESS_DENIED);
#else
  return "Permission denied";
#endif
}
inline std::string IsAFolderText() {
#if defined(_WIN32)
  return win32::SystemErrorText(ERROR_ACCESS_DENIED);
#else
  return "Is a directory";
#endif
}

}  // namespace eolvestra::test
