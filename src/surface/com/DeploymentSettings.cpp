// Settings for deployments whose host cannot call the settings functions: values under
// Software\eOlvestraSOAP in HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, then environment
// variables, each later one winning. They are read once, before the first object or
// setting call, never in DllMain.
#include <mutex>
#include <optional>
#include <string>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/AnsiText.h"
#include "platform/Messages.h"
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
constexpr Setting kCaFile{L"CAFile", L"EOLVESTRA_CA_FILE"};
constexpr Setting kConnectTimeout{L"ConnectTimeout", L"EOLVESTRA_CONNECT_TIMEOUT"};
constexpr Setting kStallTimeout{L"StallTimeout", L"EOLVESTRA_STALL_TIMEOUT"};
constexpr Setting kCodePage{L"CodePage", L"EOLVESTRA_CODE_PAGE"};
constexpr Setting kMessages{L"Messages", L"EOLVESTRA_MESSAGES"};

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

// Seconds as decimal digits; anything else is shown and read as 0, the built-in default.
std::int32_t Seconds(const std::optional<Found>& found) {
  if (!found) {
    return 0;
  }
  std::int32_t seconds = 0;
  for (const char16_t c : found->text) {
    if (c < u'0' || c > u'9' || seconds > 100000000) {
      ShowMessage("The setting from " + found->origin + " is not used: '" +
                  ansi::Utf16ToUtf8(found->text) + "' is not a number of seconds");
      return 0;
    }
    seconds = seconds * 10 + (c - u'0');
  }
  return seconds;
}

void ApplyTimeouts() {
  const std::optional<Found> connect = Lookup(kConnectTimeout);
  const std::optional<Found> stall = Lookup(kStallTimeout);
  const std::int32_t connectSeconds = Seconds(connect);
  const std::int32_t stallSeconds = Seconds(stall);
  if (connectSeconds != 0 || stallSeconds != 0) {
    Report(eolv_SetTimeouts(connectSeconds, stallSeconds),
           connect ? connect->origin : stall->origin);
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
  if (const std::optional<Found> caFile = Lookup(kCaFile)) {
    Report(eolv_SetCABundle(caFile->text.c_str()), caFile->origin);
  }
  ApplyTimeouts();
}

}  // namespace

void ApplyDeploymentSettings() noexcept {
  static std::once_flag once;
  try {
    std::call_once(once, ApplyAll);
  } catch (...) {
    // Out of memory while reading them: the built-in settings stay.
  }
}

}  // namespace eolvestra::com
