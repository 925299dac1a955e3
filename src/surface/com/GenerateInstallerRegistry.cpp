// Build-time generator, compiled for the build machine: writes the installer's registry
// entries for one architecture's DLL, a WiX include of RegistryValue elements, from the
// registration table the DLL itself registers with and the one description.
//   GenerateInstallerRegistry OUTPUT x86|x64 FILE_ID FOLDER_ID
// FILE_ID and FOLDER_ID name the package's File and Directory of the DLL.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "surface/com/RegistryEntries.h"

namespace {

using eolvestra::com::ClassIdentity;
using eolvestra::com::InterfaceIdentity;
using eolvestra::com::LibraryIdentity;
using eolvestra::com::RegistryData;
using eolvestra::com::RegistryEntry;

#define EOLV_LIBRARY(name, helpString, libid, major, minor, lcid) \
  constexpr LibraryIdentity kLibrary{helpString, libid, major, minor, lcid};
#include "surface/Interfaces.def"

struct Row {
  InterfaceIdentity itf;
  ClassIdentity coclass;
};
// Every coclass of the library: the two objects' and the script objects'.
#define EOLV_INTERFACE(kind, interfaceName, iid, coclassName, clsid, progId) \
  Row{{interfaceName, iid}, {clsid, progId}},
#define EOLV_SCRIPT_OBJECT EOLV_INTERFACE
const std::vector<Row> kRows = {
#include "surface/Interfaces.def"
};

std::string Xml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The value in the installer's formatted-text syntax: [!File] is the file's short path,
// [#File] its long one, [Folder] the folder's (with a closing backslash).
std::string Value(const RegistryEntry& entry, const std::string& file, const std::string& folder) {
  switch (entry.data) {
    case RegistryData::ServerPath: return "[!" + file + "]";
    case RegistryData::ModulePath: return "[#" + file + "]";
    case RegistryData::ModuleFolder: return "[" + folder + "]";
    case RegistryData::Text: break;
  }
  return entry.text;
}

std::vector<RegistryEntry> AllEntries(bool win64) {
  std::vector<RegistryEntry> entries;
  std::vector<InterfaceIdentity> interfaces;
  for (const Row& row : kRows) {
    for (RegistryEntry& e :
         eolvestra::com::ClassEntries(kLibrary.libid, LibraryVersion(kLibrary), row.coclass)) {
      entries.push_back(std::move(e));
    }
    interfaces.push_back(row.itf);
  }
  for (RegistryEntry& e : eolvestra::com::TypeLibraryEntries(kLibrary, win64, interfaces)) {
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::string_view(argv[2]) != "x86" && std::string_view(argv[2]) != "x64")) {
    std::fprintf(stderr, "usage: GenerateInstallerRegistry OUTPUT x86|x64 FILE_ID FOLDER_ID\n");
    return 2;
  }
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- Generated at build time from the registration table; not to be edited. -->\n"
      "<Include>\n";
  for (const RegistryEntry& entry : AllEntries(std::string_view(argv[2]) == "x64")) {
    text += "  <RegistryValue Root=\"HKCR\" Key=\"" + Xml(entry.key) + "\"";
    if (!entry.name.empty()) {
      text += " Name=\"" + Xml(entry.name) + "\"";
    }
    text += " Type=\"string\" Value=\"" + Xml(Value(entry, argv[3], argv[4])) + "\"/>\n";
  }
  text += "</Include>\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "GenerateInstallerRegistry: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
