#pragma once
// The COM registration's registry entries below the classes root, from one table: the DLL
// writes the class entries itself (DllRegisterServer, DllInstall), and the installer
// packages carry all of them, the type library's too, since a package registers nothing by
// running code. Plain C++ without Windows headers: the installer's generator, built for the
// build machine, includes it as well.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace eolvestra::com {

// Where the registering side fills a value in.
enum class RegistryData {
  Text,          // the entry's text
  ServerPath,    // the module's path, in its short form when it has a blank
  ModulePath,    // the module's path as it is
  ModuleFolder,  // the module's folder
};

struct RegistryEntry {
  std::string key;   // below the classes root
  std::string name;  // empty: the key's default value
  RegistryData data;
  std::string text;  // for RegistryData::Text
};

struct LibraryIdentity {
  std::string_view helpString, libid;
  int versionMajor, versionMinor;
  unsigned lcid;
};

struct ClassIdentity {
  std::string_view clsid, progId;
};

struct InterfaceIdentity {
  std::string_view name, iid;
};

inline std::string LibraryVersion(const LibraryIdentity& library) {
  return std::to_string(library.versionMajor) + "." + std::to_string(library.versionMinor);
}

// A coclass's CLSID key and the ProgID key that leads back to it; libid and version are the
// type library's.
inline std::vector<RegistryEntry> ClassEntries(std::string_view libid, const std::string& version,
                                               const ClassIdentity& coclass) {
  const std::string clsidKey = "CLSID\\" + std::string(coclass.clsid);
  const std::string progId(coclass.progId);
  using enum RegistryData;
  return {
      {clsidKey, "", Text, ""},  // an empty description, whatever the type library says
      {clsidKey + "\\InprocServer32", "", ServerPath, ""},
      {clsidKey + "\\InprocServer32", "ThreadingModel", Text, "Apartment"},
      {clsidKey + "\\ProgID", "", Text, progId},
      {clsidKey + "\\Version", "", Text, version},
      {clsidKey + "\\TypeLib", "", Text, std::string(libid)},
      {progId, "", Text, ""},
      {progId + "\\Clsid", "", Text, std::string(coclass.clsid)},
  };
}

// The automation marshaller, which marshals dual interfaces from their type library.
inline constexpr std::string_view kAutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

// What RegisterTypeLib writes for the library (the DLL calls it; a package cannot): the
// library's key with this module's file for its architecture, and each interface for
// marshalling.
inline std::vector<RegistryEntry> TypeLibraryEntries(
    const LibraryIdentity& library, bool win64, const std::vector<InterfaceIdentity>& interfaces) {
  char lcid[16];
  std::snprintf(lcid, sizeof lcid, "%x", library.lcid);
  const std::string version = LibraryVersion(library);
  const std::string libid(library.libid);
  const std::string versionKey = "TypeLib\\" + libid + "\\" + version;
  const std::string platform = win64 ? "\\win64" : "\\win32";
  using enum RegistryData;
  std::vector<RegistryEntry> entries = {
      {versionKey, "", Text, std::string(library.helpString)},
      {versionKey + "\\FLAGS", "", Text, "0"},
      {versionKey + "\\" + lcid + platform, "", ModulePath, ""},
      // The neutral locale too, as DllRegisterServer adds it: an automation marshaller of
      // another apartment (Wine's) looks the library up there only.
      {versionKey + "\\0" + platform, "", ModulePath, ""},
      {versionKey + "\\HELPDIR", "", ModuleFolder, ""},
  };
  for (const InterfaceIdentity& itf : interfaces) {
    const std::string key = "Interface\\" + std::string(itf.iid);
    entries.push_back({key, "", Text, std::string(itf.name)});
    entries.push_back({key + "\\ProxyStubClsid", "", Text, std::string(kAutomationMarshaller)});
    entries.push_back({key + "\\ProxyStubClsid32", "", Text, std::string(kAutomationMarshaller)});
    entries.push_back({key + "\\TypeLib", "", Text, libid});
    entries.push_back({key + "\\TypeLib", "Version", Text, version});
  }
  return entries;
}

}  // namespace eolvestra::com
