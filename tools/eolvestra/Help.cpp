#include "Help.h"

#include "Text.h"

namespace eolvestra::cli {
namespace {

const char* TypeName(std::uint16_t type) {
  switch (type) {
    case EOLV_VT_INT32:
      return "whole number";
    case EOLV_VT_BOOL:
      return "boolean (0 false, other numbers, True or False)";
    default:
      return "text";
  }
}

const char* Direction(const EOLV_PARAM_INFO& param) {
  if (IsRetval(param)) return "out (the call's value)";
  return IsInput(param) ? "in" : "out";
}

const char* ObjectName(const EOLV_INTERFACE_INFO& interface) {
  return interface.kind == EOLV_KIND_PACK ? "Pack object" : "Function object";
}

}  // namespace

void WriteHelp(std::ostream& out, const std::string& optionsText) {
  out << "Usage: eolvestra [OPTIONS] METHOD [ARG...] [--NAME=VALUE...] [+ METHOD ...]...\n"
         "       eolvestra [OPTIONS] run FILE|-\n"
         "       eolvestra help [METHOD]\n"
         "\n"
         "Calls the library's methods by name. Arguments are the method's inputs in order, or\n"
         "--NAME=VALUE by parameter name. A lone + starts the next call in the same process,\n"
         "so a login serves the calls after it. After a lone -- the words up to the next +\n"
         "are positional even when they start with --; a value that is a lone + is given by\n"
         "name, as --NAME=+.\n"
         "A file argument (documentFN, packFN) of - is standard input, or standard output\n"
         "for what receiveDocumentFN and the get...FN methods write (the calls' outputs then\n"
         "go to standard error).\n"
         "run reads one call per line with shell-style quoting (- for standard input, read\n"
         "line by line). Each call's outputs are printed one per line, or with --json as one\n"
         "object per call. The run stops at the first failed call unless --keep-going.\n"
         "\n"
         "Exit status: 0 every call done, 2 usage error, 130 cancelled (Ctrl-C); a failed call:\n"
         "7 no connection, 35 TLS, 28 time-out, 22 HTTP error status, 40 SOAP fault, 41 invalid\n"
         "answer, 42 local file, 43 bad argument, 1 any other failure.\n"
         "\n"
         "A command line is visible to other users of the machine: leave the password out\n"
         "of login, isUserEDIEnabled and changePassword; it is asked for on the terminal\n"
         "without echo (also when standard input is a pipe), or read from --password-file\n"
         "and --new-password-file.\n"
         "\n"
      << optionsText << "\nMethods (inputs -> outputs):\n";
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  for (std::uint32_t i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO& interface = library->interfaces[i];
    out << "  " << ObjectName(interface) << " (" << interface.progId << "):\n";
    for (std::uint32_t m = 0; m < interface.methodCount; ++m) {
      out << "    " << Synopsis(interface.methods[m]) << '\n';
    }
  }
  out << "\neolvestra help METHOD describes one method.\n";
}

void WriteMethodHelp(std::ostream& out, const MethodRef& ref) {
  const EOLV_METHOD_INFO& method = *ref.method;
  out << Synopsis(method) << '\n'
      << "  " << ObjectName(*ref.interface) << ", " << ref.interface->interfaceName << ", DISPID "
      << method.dispid << '\n';
  if (const char* help = eolv_GetMethodHelp(ref.interface->kind, method.dispid)) {
    for (const std::string& line : WrapWords(help, 78)) out << "  " << line << '\n';
  }
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    const EOLV_PARAM_INFO& param = method.params[i];
    out << "  " << param.name << ": " << Direction(param) << ", " << TypeName(param.type) << '\n';
  }
  if (method.paramCount == 0) out << "  no parameters\n";
}

}  // namespace eolvestra::cli
