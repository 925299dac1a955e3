// Settings for deployments whose host cannot call the settings functions: environment
// variables, then values under Software\eOlvestraSOAP in HKEY_CURRENT_USER, then in
// HKEY_LOCAL_MACHINE; the first that can be used wins, and one that cannot is reported and
// passed over. They are read once, before the first object or setting call, never in
// DllMain.
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/Once.h"
#include "platform/os/AnsiText.h"
#include "platform/os/Messages.h"
#include "surface/com/ComServer.h"

namespace eolvestra::com {
namespace {

constexpr wchar_t kKey[] = L"Software\\eOlvestraSOAP";

struct Setting {
  const wchar_t* value;        // registry value name
  const wchar_t* environment;  // environment variable
};

constexpr Setting kProductionHost{L"ProductionHost", L"EOLVESTRA_PRODUCTION_HOST"};
constexpr Setting kTestHost{L"TestHost", L"EOLVESTRA_TEST_HOST"};
constexpr Setting kCaBundle{L"CABundle", L"EOLVESTRA_CA_BUNDLE"};
constexpr Setting kConnectTimeout{L"ConnectTimeout", L"EOLVESTRA_CONNECT_TIMEOUT"};
constexpr Setting kStallTimeout{L"StallTimeout", L"EOLVESTRA_STALL_TIMEOUT"};
constexpr Setting kMaxTime{L"MaxTime", L"EOLVESTRA_MAX_TIME"};
constexpr Setting kCodePage{L"CodePage", L"EOLVESTRA_CODE_PAGE"};
constexpr Setting kMessages{L"Messages", L"EOLVESTRA_MESSAGES"};
constexpr Setting kTraceFile{L"TraceFile", L"EOLVESTRA_TRACE_FILE"};

std::string Narrow(const wchar_t* ascii) {
  return std::string(ascii, ascii + wcslen(ascii));
}

struct Found {
  std::u16string text;
  std::string origin;  // where it came from, for a message about it
};

std::optional<Found> FromRegistry(HKEY root, const char* rootName, const Setting& setting) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegGetValueW(root, kKey, setting.value, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(root, kKey, setting.value, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                   buffer.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text;
  if (type == REG_DWORD) {
    text = std::to_wstring(*reinterpret_cast<const DWORD*>(buffer.data()));
  } else {
    text.assign(buffer.c_str());
  }
  return Found{std::u16string(text.begin(), text.end()),
               std::string(rootName) + "\\" + Narrow(kKey) + " value " + Narrow(setting.value)};
}

std::optional<Found> FromEnvironment(const Setting& setting) {
  const DWORD size = GetEnvironmentVariableW(setting.environment, nullptr, 0);
  if (size <= 1) {
    return std::nullopt;
  }
  std::wstring text(size, L'\0');
  text.resize(GetEnvironmentVariableW(setting.environment, text.data(), size));
  return Found{std::u16string(text.begin(), text.end()),
               "the environment variable " + Narrow(setting.environment)};
}

// Every value the deployment gives for the setting, in the order they are tried.
std::vector<Found> Candidates(const Setting& setting) {
  std::vector<Found> found;
  for (std::optional<Found> value :
       {FromEnvironment(setting), FromRegistry(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", setting),
        FromRegistry(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", setting)}) {
    if (value) found.push_back(std::move(*value));
  }
  return found;
}

// A refused value is shown, as nothing else could report it. True when it was taken.
bool Taken(std::int32_t code, const std::string& origin) {
  if (code == EOLV_S_OK) {
    return true;
  }
  char16_t* description = nullptr;
  eolv_GetErrorInfo(&description, nullptr, nullptr);
  const std::string reason =
      description == nullptr ? "refused" : ansi::Utf16ToUtf8(std::u16string(description));
  eolv_FreeString(description);
  ShowMessage("The setting from " + origin + " is not used: " + reason);
  return false;
}

// The first of the setting's values that `set` takes (it returns the library's code); the
// built-in value stays when none is taken.
template <class Set>
void ApplyFirst(const Setting& setting, Set&& set) {
  for (const Found& found : Candidates(setting)) {
    if (Taken(set(found.text.c_str()), found.origin)) return;
  }
}

// Seconds, with a fraction if wanted ("30", "0.5"); a text that is not a number is shown.
std::optional<double> Seconds(const Found& found) {
  const std::string text = ansi::Utf16ToUtf8(found.text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    ShowMessage("The setting from " + found.origin + " is not used: '" + text +
                "' is not a number of seconds");
    return std::nullopt;
  }
  return value;
}

// The three limits are set together; each is the first of its values that is a number the
// library takes alone (0: the built-in default).
void ApplyTimeLimits() {
  const Setting* const settings[3] = {&kConnectTimeout, &kStallTimeout, &kMaxTime};
  double limits[3] = {0, 0, 0};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    for (const Found& found : Candidates(*settings[i])) {
      const std::optional<double> seconds = Seconds(found);
      double alone[3] = {0, 0, 0};
      if (seconds) alone[i] = *seconds;
      if (seconds && Taken(eolv_SetTimeLimits(alone[0], alone[1], alone[2]), found.origin)) {
        limits[i] = *seconds;
        any = true;
        break;
      }
    }
  }
  if (any) {
    eolv_SetTimeLimits(limits[0], limits[1], limits[2]);
  }
}

void ApplyAll() {
  // First, so that a refused setting below is reported where the deployment wants it.
  const std::vector<Found> messages = Candidates(kMessages);
  if (!messages.empty()) {
    SetMessageTarget(ansi::Utf16ToUtf8(messages.front().text));
  }
  ApplyFirst(kCodePage, [](const char16_t* text) { return eolv_SetCodePage(text); });
  ApplyFirst(kProductionHost,
             [](const char16_t* text) { return eolv_SetServiceHosts(text, nullptr); });
  ApplyFirst(kTestHost, [](const char16_t* text) { return eolv_SetServiceHosts(nullptr, text); });
  ApplyFirst(kCaBundle, [](const char16_t* text) { return eolv_SetCABundle(text); });
  ApplyTimeLimits();
  // A script host cannot install a trace handler: the file stands in for it, masked alike.
  ApplyFirst(kTraceFile, [](const char16_t* text) { return eolv_SetTraceFile(text); });
}

}  // namespace

void ApplyDeploymentSettings() noexcept {
  static Once once;
  try {
    once(ApplyAll);
  } catch (...) {
    // Out of memory while reading them: the built-in settings stay.
  }
}

}  // namespace eolvestra::com
