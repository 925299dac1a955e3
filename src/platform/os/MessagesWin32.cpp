#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/os/FileAccess.h"
#include "platform/os/Messages.h"
#include "platform/os/WindowsText.h"

namespace eolvestra {
namespace {

struct Target {
  std::mutex mutex;
  std::string value;
};

std::string FromEnvironment() {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = ::GetEnvironmentVariableW(L"EOLVESTRA_MESSAGES", buffer, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return {};
  return win32::Utf8(std::wstring_view(buffer, length));
}

Target& Current() {
  static Target target{{}, FromEnvironment()};
  return target;
}

// Read when the module loads, not at the first message: the environment of a service may
// change after it has loaded the library.
[[maybe_unused]] const bool loaded = (Current(), true);

void WriteLine(std::FILE* file, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

// A messages file is read with Notepad and the like: its lines end in CR LF, also those
// inside a message of several lines.
std::string FileLine(std::string_view utf8) {
  std::string line;
  line.reserve(utf8.size() + 2);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) line += '\r';
    line += utf8[i];
  }
  line += "\r\n";
  return line;
}

}  // namespace

void SetMessageTarget(std::string_view utf8Target) {
  std::lock_guard lock(Current().mutex);
  Current().value = utf8Target;
}

void ShowSystemMessage(std::string_view utf8) {
  std::string target;
  {
    std::lock_guard lock(Current().mutex);
    target = Current().value;
  }
  if (target == "none") return;
  if (target == "stderr") {
    WriteLine(stderr, utf8);
  } else if (target.empty() || target == "box") {
    ::MessageBoxW(::GetActiveWindow(), win32::Wide(utf8).c_str(), L"eOlvestraSOAP",
                  MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
  } else {
    // A file that cannot be opened loses the message, as a box nobody sees would. Made
    // owner-only: messages may name the user's files and accounts.
    AppendFile file(Utf8Path(target));
    if (file) file.Append(FileLine(utf8));
  }
}

}  // namespace eolvestra
