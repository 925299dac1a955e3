// Registration of the coclasses and the type library, for all users (the classes root) or
// for the calling user only (HKEY_CURRENT_USER\Software\Classes, through DllInstall).
#include <windows.h>  // first: the other Windows headers build on it

#include <shlwapi.h>

#include <stdexcept>
#include <string>

#include "surface/TypeLibrary.h"
#include "surface/com/ComServer.h"
#include "surface/com/RegistryEntries.h"

// In oleaut32 since Windows Vista, but not declared by the MinGW headers.
extern "C" {
WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpDir);
WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid,
                                      SYSKIND syskind);
}

namespace eolvestra::com {
namespace {

struct Scope {
  HKEY root;
  std::wstring prefix;  // of every key below the root
  bool perUser;
};

const Scope kAllUsers{HKEY_CLASSES_ROOT, L"", false};
const Scope kThisUser{HKEY_CURRENT_USER, L"Software\\Classes\\", true};

std::wstring Wide(std::string_view ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

struct RegistryFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void SetValue(const Scope& scope, const std::wstring& key, const wchar_t* name,
              const std::wstring& value) {
  HKEY handle = nullptr;
  const std::wstring path = scope.prefix + key;
  if (RegCreateKeyExW(scope.root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    throw RegistryFailure("cannot create a key");
  }
  const LONG rc =
      RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) {
    throw RegistryFailure("cannot set a value");
  }
}

void DeleteTree(const Scope& scope, const std::wstring& key) {
  const std::wstring path = scope.prefix + key;
  const LSTATUS rc = SHDeleteKeyW(scope.root, path.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    throw RegistryFailure("cannot delete a key");
  }
}

// The server's path as the CLSID key holds it: the short form when the path has a blank.
std::wstring ServerPath(const std::wstring& path) {
  if (path.find(L' ') == std::wstring::npos) {
    return path;
  }
  std::wstring shortPath(path.size() + 1, L'\0');
  const DWORD n =
      GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (n == 0 || n >= shortPath.size()) {
    return path;  // no short names on this volume
  }
  shortPath.resize(n);
  return shortPath;
}

void WriteClass(const Scope& scope, const CoclassInfo& description,
                const std::wstring& serverPath) {
  const EOLV_LIBRARY_INFO& library = LibraryInfo();
  const std::string version =
      std::to_string(library.versionMajor) + "." + std::to_string(library.versionMinor);
  for (const RegistryEntry& entry :
       ClassEntries(library.libid, version, {description.clsid, description.progId})) {
    const std::wstring name = Wide(entry.name);
    SetValue(scope, Wide(entry.key), name.empty() ? nullptr : name.c_str(),
             entry.data == RegistryData::ServerPath ? serverPath : Wide(entry.text));
  }
}

// The CLSID keys of 32-bit and 64-bit servers live in two registry views, the ProgID key in
// one both share.
bool RegisteredInOtherView(const Scope& scope, const CoclassInfo& description) {
#ifdef _WIN64
  const REGSAM otherView = KEY_WOW64_32KEY;
#else
  const REGSAM otherView = KEY_WOW64_64KEY;  // ignored on 32-bit Windows: the same view
#endif
  const std::wstring path =
      scope.prefix + L"CLSID\\" + Wide(description.clsid) + L"\\InprocServer32";
  HKEY handle = nullptr;
  if (RegOpenKeyExW(scope.root, path.c_str(), 0, KEY_READ | otherView, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

// Removes this module's keys; what the other architecture's server still needs stays.
bool RemoveClass(const Scope& scope, const CoclassInfo& description) {
  DeleteTree(scope, L"CLSID\\" + Wide(description.clsid));
  if (RegisteredInOtherView(scope, description)) {
    return false;
  }
  DeleteTree(scope, Wide(description.progId));
  return true;
}

// TypeLib\{LIBID}\1.0\<lcid>\win32 (or win64): where the library names this module, under
// its own locale or the neutral one.
std::wstring LibraryPathKey(bool neutral) {
  const TypeInfos* infos = nullptr;
  TLIBATTR* attr = nullptr;
  if (FAILED(LoadTypeInfos(&infos)) || FAILED(infos->library->GetLibAttr(&attr))) {
    throw RegistryFailure("cannot read the type library");
  }
  wchar_t libid[40] = {};
  StringFromGUID2(attr->guid, libid, 40);
  wchar_t locale[16] = {};
  swprintf(locale, 16, L"%lx", static_cast<unsigned long>(neutral ? LOCALE_NEUTRAL : attr->lcid));
  const std::wstring key = std::wstring(L"TypeLib\\") + libid + L"\\" +
                           std::to_wstring(attr->wMajorVerNum) + L"." +
                           std::to_wstring(attr->wMinorVerNum) + L"\\" + locale +
                           (attr->syskind == SYS_WIN64 ? L"\\win64" : L"\\win32");
  infos->library->ReleaseTLibAttr(attr);
  return key;
}

// The automation marshaller of an apartment that is not the object's (Wine's, for one)
// looks the library up under the neutral locale only; the library itself stays 0x409.
void RegisterNeutralLocale(const Scope& scope, const std::wstring& path) {
  SetValue(scope, LibraryPathKey(true), nullptr, path);
}

// The neutral-locale entry of this module's architecture, then its locale, version and
// library keys once nothing is left below them (a key with subkeys is not deleted).
void RemoveNeutralLocale(const Scope& scope) {
  std::wstring key = LibraryPathKey(true);
  DeleteTree(scope, key);
  for (int parent = 0; parent < 3; ++parent) {
    key.resize(key.rfind(L'\\'));
    RegDeleteKeyW(scope.root, (scope.prefix + key).c_str());
  }
}

HRESULT RegisterLibrary(const Scope& scope, const std::wstring& path) {
  const TypeInfos* infos = nullptr;
  HRESULT hr = LoadTypeInfos(&infos);
  if (SUCCEEDED(hr)) {
    auto* modulePath = const_cast<LPOLESTR>(path.c_str());
    hr = scope.perUser ? RegisterTypeLibForUser(infos->library.Get(), modulePath, nullptr)
                       : RegisterTypeLib(infos->library.Get(), modulePath, nullptr);
  }
  if (SUCCEEDED(hr)) {
    RegisterNeutralLocale(scope, path);
  }
  return hr;
}

// Whether the type library is registered at all: unregistering an absent one is no fault.
bool LibraryRegistered(const TLIBATTR& attr) {
  wchar_t libid[40] = {};
  StringFromGUID2(attr.guid, libid, 40);
  const std::wstring key = std::wstring(L"TypeLib\\") + libid + L"\\" +
                           std::to_wstring(attr.wMajorVerNum) + L"." +
                           std::to_wstring(attr.wMinorVerNum);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

HRESULT UnregisterLibrary(const Scope& scope) {
  const TypeInfos* infos = nullptr;
  HRESULT hr = LoadTypeInfos(&infos);
  TLIBATTR* attr = nullptr;
  if (SUCCEEDED(hr)) {
    hr = infos->library->GetLibAttr(&attr);
  }
  if (FAILED(hr)) {
    return hr;
  }
  if (LibraryRegistered(*attr)) {
    hr = scope.perUser ? UnRegisterTypeLibForUser(attr->guid, attr->wMajorVerNum,
                                                  attr->wMinorVerNum, attr->lcid, attr->syskind)
                       : UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
                                           attr->lcid, attr->syskind);
  }
  infos->library->ReleaseTLibAttr(attr);
  return hr;
}

void RemoveLibraryPath(const Scope& scope) {
  DeleteTree(scope, LibraryPathKey(false));
}

// Interface\{IID}: in a registry view of its own per architecture, like the CLSID keys.
void RemoveInterfaces(const Scope& scope) {
  for (const CoclassInfo& coclass : Coclasses()) {
    DeleteTree(scope, L"Interface\\" + Wide(coclass.iid));
  }
}

HRESULT Unregister(const Scope& scope) noexcept {
  const HostFloatingPoint floatingPoint;
  try {
    bool last = true;
    for (const CoclassInfo& coclass : Coclasses()) {
      last = RemoveClass(scope, coclass) && last;
    }
    RemoveNeutralLocale(scope);
    // The TypeLib key is shared by both views: while the other architecture's server stays,
    // only this module's path under the library goes, with this view's interface keys.
    if (!last) {
      RemoveLibraryPath(scope);
      RemoveInterfaces(scope);
      return S_OK;
    }
    return SUCCEEDED(UnregisterLibrary(scope)) ? S_OK : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT Register(const Scope& scope) noexcept {
  const HostFloatingPoint floatingPoint;
  try {
    const std::wstring path = ModulePath();
    const std::wstring serverPath = ServerPath(path);
    for (const CoclassInfo& coclass : Coclasses()) {
      WriteClass(scope, coclass, serverPath);
    }
    if (SUCCEEDED(RegisterLibrary(scope, path))) {
      return S_OK;
    }
  } catch (...) {
  }
  Unregister(scope);  // leave no half registration behind
  return E_FAIL;
}

}  // namespace
}  // namespace eolvestra::com

namespace com = eolvestra::com;

extern "C" {

STDAPI DllRegisterServer() {
  return com::Register(com::kAllUsers);
}

STDAPI DllUnregisterServer() {
  return com::Unregister(com::kAllUsers);
}

// regsvr32 /n /i:user registers for the calling user only, which needs no administrator
// rights; regsvr32 /u /n /i:user removes that again. Without "user" it is the same as
// DllRegisterServer / DllUnregisterServer.
STDAPI DllInstall(BOOL install, PCWSTR commandLine) {
  const bool perUser = commandLine != nullptr && lstrcmpiW(commandLine, L"user") == 0;
  if (!perUser && commandLine != nullptr && commandLine[0] != L'\0') {
    return E_INVALIDARG;
  }
  const com::Scope& scope = perUser ? com::kThisUser : com::kAllUsers;
  return install ? com::Register(scope) : com::Unregister(scope);
}

}  // extern "C"
