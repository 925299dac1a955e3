// Settings for deployments whose host cannot call the settings functions: values under
// Software\eOlvestraSOAP in HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, then environment
// variables, each later one winning. They are read once, before the first object or
// setting call, never in DllMain.
#include <charconv>
#include <optional>
#include <string>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/AnsiText.h"
#include "platform/Messages.h"
#include "platform/Once.h"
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

std::optional<Found> Lookup(const Setting& setting) {
  std::optional<Found> found = FromEnvironment(setting);
  if (!found) {
    found = FromRegistry(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", setting);
  }
  if (!found) {
    found = FromRegistry(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", setting);
  }
  return found;
}

// A refused value is shown, as nothing else could report it, and the built-in one stays.
void Report(std::int32_t code, const std::string& origin) {
  if (code == EOLV_S_OK) {
    return;
  }
  char16_t* description = nullptr;
  eolv_GetErrorInfo(&description, nullptr, nullptr);
  const std::string reason =
      description == nullptr ? "refused" : ansi::Utf16ToUtf8(std::u16string(description));
  eolv_FreeString(description);
  ShowMessage("The setting from " + origin + " is not used: " + reason);
}

// Seconds, with a fraction if wanted ("30", "0.5"); a text that is not a number is shown
// and read as 0, the built-in default. The library itself refuses what is out of range.
double Seconds(const std::optional<Found>& found) {
  if (!found) {
    return 0;
  }
  const std::string text = ansi::Utf16ToUtf8(found->text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    ShowMessage("The setting from " + found->origin + " is not used: '" + text +
                "' is not a number of seconds");
    return 0;
  }
  return value;
}

void ApplyTimeLimits() {
  const std::optional<Found> connect = Lookup(kConnectTimeout);
  const std::optional<Found> stall = Lookup(kStallTimeout);
  const std::optional<Found> total = Lookup(kMaxTime);
  if (connect || stall || total) {
    Report(eolv_SetTimeLimits(Seconds(connect), Seconds(stall), Seconds(total)), (connect ? connect
                                                                                  : stall ? stall
                                                                                          : total)
                                                                                     ->origin);
  }
}

void ApplyAll() {
  // First, so that a refused setting below is reported where the deployment wants it.
  if (const std::optional<Found> messages = Lookup(kMessages)) {
    SetMessageTarget(ansi::Utf16ToUtf8(messages->text));
  }
  if (const std::optional<Found> codePage = Lookup(kCodePage)) {
    Report(eolv_SetCodePage(codePage->text.c_str()), codePage->origin);
  }
  if (const std::optional<Found> production = Lookup(kProductionHost)) {
    Report(eolv_SetServiceHosts(production->text.c_str(), nullptr), production->origin);
  }
  if (const std::optional<Found> test = Lookup(kTestHost)) {
    Report(eolv_SetServiceHosts(nullptr, test->text.c_str()), test->origin);
  }
  if (const std::optional<Found> caBundle = Lookup(kCaBundle)) {
    Report(eolv_SetCABundle(caBundle->text.c_str()), caBundle->origin);
  }
  ApplyTimeLimits();
  // A script host cannot install a trace handler: the file stands in for it, masked alike.
  if (const std::optional<Found> traceFile = Lookup(kTraceFile)) {
    Report(eolv_SetTraceFile(traceFile->text.c_str()), traceFile->origin);
  }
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
