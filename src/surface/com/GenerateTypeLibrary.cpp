// Build-time generator, compiled for the build machine: writes the type library's IDL and
// the COM objects' method bodies from the one description of the interfaces, so neither
// is kept by hand.
//   GenerateTypeLibrary IDL_FILE METHODS_HEADER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Param {
  std::string direction;  // In, Out, Retval
  std::string type;       // Text, Int32, Bool
  std::string name;
};

struct Method {
  std::string kind;
  int dispid;
  std::string name;
  std::string help;
  std::vector<Param> params;
};

struct Interface {
  std::string kind, name, iid, coclass, clsid, progId;
};

struct InterfaceHelp {
  std::string kind, interfaceHelp, coclassHelp;
};

struct Property {
  std::string kind;
  int dispid;
  std::string name;
  std::string type;  // Text, Int32
  std::string help;
};

struct Library {
  std::string name, helpString, libid;
  int versionMajor, versionMinor, lcid;
};

#define EOLV_LIBRARY(name, helpString, libid, major, minor, lcid) \
  const Library kLibrary{name, helpString, libid, major, minor, lcid};
#include "surface/Interfaces.def"

#define EOLV_INTERFACE(kind, ...) Interface{#kind, __VA_ARGS__},
const std::vector<Interface> kInterfaces = {
#include "surface/Interfaces.def"
};

#define EOLV_INTERFACE_HELP(kind, interfaceHelp, coclassHelp) \
  InterfaceHelp{#kind, interfaceHelp, coclassHelp},
const std::vector<InterfaceHelp> kInterfaceHelp = {
#include "surface/Interfaces.def"
};

#define EOLV_PARAM(direction, type, name) Param{#direction, #type, #name},
#define EOLV_METHOD(kind, dispid, name, help, ...) \
  Method{#kind, dispid, #name, help, {EOLV_PP_EACH(EOLV_PARAM, __VA_ARGS__)}},
const std::vector<Method> kMethods = {
#include "surface/Interfaces.def"
};
#undef EOLV_PARAM

#define EOLV_SCRIPT_OBJECT(kind, ...) Interface{#kind, __VA_ARGS__},
const std::vector<Interface> kScriptObjects = {
#include "surface/Interfaces.def"
};

#define EOLV_PROPERTY(kind, dispid, name, type, help) Property{#kind, dispid, #name, #type, help},
const std::vector<Property> kProperties = {
#include "surface/Interfaces.def"
};

// A GUID in braces as the IDL's uuid() attribute takes it.
std::string Uuid(std::string_view braced) {
  return std::string(braced.substr(1, braced.size() - 2));
}

// A help text as an IDL string attribute.
std::string HelpString(const std::string& text) {
  std::string quoted = "helpstring(\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\")";
}

const InterfaceHelp& HelpOf(const Interface& itf) {
  static const InterfaceHelp none;
  for (const InterfaceHelp& help : kInterfaceHelp) {
    if (help.kind == itf.kind) return help;
  }
  return none;
}

bool IsOut(const Param& p) {
  return p.direction != "In";
}

std::string IdlType(const Param& p) {
  const char* base = p.type == "Text" ? "BSTR" : p.type == "Int32" ? "long" : "VARIANT_BOOL";
  return std::string(base) + (IsOut(p) ? "*" : "");
}

std::string IdlDirection(const Param& p) {
  return p.direction == "Retval" ? "[out, retval]" : p.direction == "Out" ? "[out]" : "[in]";
}

std::string CppType(const Param& p) {
  const char* base = p.type == "Text" ? "BSTR" : p.type == "Int32" ? "LONG" : "VARIANT_BOOL";
  return std::string(base) + (IsOut(p) ? "*" : "");
}

void WriteInterfaceIdl(const Interface& itf, std::ostream& out) {
  out << "  [uuid(" << Uuid(itf.iid) << "), version(1.0), " << HelpString(HelpOf(itf).interfaceHelp)
      << ", dual, oleautomation]\n"
      << "  interface " << itf.name << " : IDispatch\n  {\n";
  for (const Method& method : kMethods) {
    if (method.kind != itf.kind) {
      continue;
    }
    out << "    [id(" << method.dispid << "), " << HelpString(method.help) << "] HRESULT "
        << method.name << "(";
    for (std::size_t i = 0; i < method.params.size(); ++i) {
      const Param& p = method.params[i];
      out << (i ? ", " : "") << IdlDirection(p) << " " << IdlType(p) << " " << p.name;
    }
    out << ");\n";
  }
  out << "  };\n\n";
}

std::string PropertyType(const Property& p) {
  return p.type == "Text" ? "BSTR" : "long";
}

void WriteScriptObjectIdl(const Interface& itf, std::ostream& out) {
  out << "  [uuid(" << Uuid(itf.iid) << "), version(1.0), " << HelpString(HelpOf(itf).interfaceHelp)
      << ", dual, oleautomation]\n"
      << "  interface " << itf.name << " : IDispatch\n  {\n";
  for (const Property& p : kProperties) {
    if (p.kind == itf.kind) {
      out << "    [id(" << p.dispid << "), propget, " << HelpString(p.help) << "] HRESULT "
          << p.name << "([out, retval] " << PropertyType(p) << "* value);\n";
    }
  }
  out << "  };\n\n";
}

void WriteCoclassIdl(const Interface& itf, std::ostream& out) {
  out << "  [uuid(" << Uuid(itf.clsid) << "), " << HelpString(HelpOf(itf).coclassHelp)
      << "]\n  coclass " << itf.coclass << "\n  {\n"
      << "    [default] interface " << itf.name << ";\n  };\n\n";
}

// The plain exports, declared in the header for C and C++ programs; the type library does
// not carry them.
void WriteExportsIdl(std::ostream& out) {
  const auto quote = [&out](const std::string& line) { out << "cpp_quote(\"" << line << "\")\n"; };
  quote("#ifdef __cplusplus");
  quote("extern \\\"C\\\" {");
  quote("#endif");
  for (const Interface& itf : kInterfaces) {
    quote("void __stdcall GetOlvestra" + itf.kind + "(" + itf.name + " **obj);");
  }
  quote("#ifdef __cplusplus");
  quote("}");
  quote("#endif");
}

std::string Idl() {
  std::ostringstream out;
  out << "// Generated at build time from the interface description; not to be edited.\n"
      << "import \"oaidl.idl\";\n\n"
      << "[uuid(" << Uuid(kLibrary.libid) << "), version(" << kLibrary.versionMajor << "."
      << kLibrary.versionMinor << "), lcid(0x" << std::hex << kLibrary.lcid << std::dec
      << "), helpstring(\"" << kLibrary.helpString << "\")]\n"
      << "library " << kLibrary.name << "\n{\n  importlib(\"stdole2.tlb\");\n\n";
  for (const Interface& itf : kInterfaces) {
    WriteInterfaceIdl(itf, out);
  }
  for (const Interface& itf : kScriptObjects) {
    WriteScriptObjectIdl(itf, out);
  }
  for (const Interface& itf : kInterfaces) {
    WriteCoclassIdl(itf, out);
  }
  for (const Interface& itf : kScriptObjects) {
    WriteCoclassIdl(itf, out);
  }
  out << "};\n\n";
  WriteExportsIdl(out);
  return out.str();
}

// One macro per interface holding its methods; each hands its arguments, in interface
// order, to the object's Call, which runs the method through the description.
std::string Methods() {
  std::ostringstream out;
  out << "// Generated at build time from the interface description; not to be edited.\n"
      << "#pragma once\n";
  for (const Interface& itf : kInterfaces) {
    out << "\n#define EOLV_COM_METHODS_" << itf.name;
    for (const Method& method : kMethods) {
      if (method.kind != itf.kind) {
        continue;
      }
      out << " \\\n  HRESULT STDMETHODCALLTYPE " << method.name << "(";
      std::string names;
      for (std::size_t k = 0; k < method.params.size(); ++k) {
        const Param& p = method.params[k];
        out << (k ? ", " : "") << CppType(p) << " " << p.name;
        names += (k ? ", " : "") + p.name;
      }
      out << ") override { return Call(" << method.dispid << ", {" << names << "}); }";
    }
    out << "\n";
  }
  // The getters of a script object, each reading the function of its name.
  for (const Interface& itf : kScriptObjects) {
    out << "\n#define EOLV_COM_PROPERTIES_" << itf.name;
    for (const Property& p : kProperties) {
      if (p.kind == itf.kind) {
        out << " \\\n  HRESULT STDMETHODCALLTYPE get_" << p.name << "("
            << (p.type == "Text" ? "BSTR" : "LONG") << "* value) override { return Read(value, &"
            << itf.kind << "::" << p.name << "); }";
      }
    }
    out << "\n";
  }
  return out.str();
}

// Rewrites the file only when its text changes, so an unchanged description rebuilds nothing.
bool WriteIfChanged(const char* path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    const std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in && old == text) {
      return true;
    }
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "GenerateTypeLibrary: cannot write %s\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: GenerateTypeLibrary IDL_FILE METHODS_HEADER\n");
    return 2;
  }
  return WriteIfChanged(argv[1], Idl()) && WriteIfChanged(argv[2], Methods()) ? 0 : 1;
}
