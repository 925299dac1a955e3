#include "Help.h"

#include <utility>

#include "Text.h"

namespace eolvestra::cli {
namespace {

const char* TypeName(std::uint16_t type) {
  switch (type) {
    case EOLV_VT_INT32:
      return "whole number";
    case EOLV_VT_BOOL:
      return "boolean (0 false, other numbers, True or False)";
    // Other types are described as text, which matches how Bind carries them.
    default:
      return "text";
  }
}

const char* Direction(const EOLV_PARAM_INFO& param) {
  // Tested first, because a return value would otherwise be shown as a plain "out".
  if (IsRetval(param)) return "out (the call's value)";
  return IsInput(param) ? "in" : "out";
}

const char* ObjectName(const EOLV_INTERFACE_INFO& interface) {
  // Every kind other than the pack one is shown as the function object.
  return interface.kind == EOLV_KIND_PACK ? "Pack object" : "Function object";
}

}  // namespace

const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> lines{
      "eolvestra [OPTIONS] METHOD [ARG...] [--NAME=VALUE...] [+ METHOD ...]...",
      "eolvestra [OPTIONS] run FILE|-", "eolvestra help [METHOD]"};
  return lines;
}

const std::vector<HelpSection>& HelpSections() {
  static const std::vector<HelpSection> sections{
      {"DESCRIPTION", "",
       {"Calls the library's methods by name. Arguments are the method's inputs in order, or "
        "--NAME=VALUE by parameter name. A lone + starts the next call in the same process, "
        "so a login serves the calls after it. After a lone -- the words up to the next + "
        "are positional even when they start with --; a value that is a lone + is given by "
        "name, as --NAME=+.",
        "A file argument (documentFN, packFN) of - is standard input, or standard output for "
        "what receiveDocumentFN and the get...FN methods write (the calls' outputs then go "
        "to standard error).",
        "run reads one call per line with shell-style quoting (- for standard input, read "
        "line by line). Each call's outputs are printed one per line, or with --json as one "
        "object per call. The run stops at the first failed call unless --keep-going."}},
      {"EXIT STATUS", "Exit status: ",
       {"0 every call done, 2 usage error, 130 cancelled (Ctrl-C); a failed call: 6 unknown "
        "host (its name, or the proxy's, does not resolve), 7 no connection, 35 TLS, 28 "
        "time-out, 22 HTTP error status, 40 SOAP fault, 41 invalid answer, 42 local file, 43 "
        "bad argument, 1 any other failure."}},
      {"PASSWORDS", "",
       {"A command line is visible to other users of the machine: leave the password out of "
        "login, isUserEDIEnabled and changePassword; it is asked for on the terminal without "
        "echo (also when standard input is a pipe), or read from --password-file and "
        "--new-password-file."}},
  };
  return sections;
}

std::string ObjectTitle(const EOLV_INTERFACE_INFO& interface) {
  return std::string(ObjectName(interface)) + " (" + interface.progId + ")";
}

void WriteHelp(std::ostream& out, const std::string& optionsText) {
  const std::vector<std::string>& usage = UsageLines();
  for (std::size_t i = 0; i < usage.size(); ++i) {
    out << (i == 0 ? "Usage: " : "       ") << usage[i] << '\n';
  }
  for (const HelpSection& section : HelpSections()) {
    out << '\n';
    std::string lead = section.lead;
    for (const char* paragraph : section.paragraphs) {
      for (const std::string& line : WrapWords(std::exchange(lead, {}) + paragraph, 88)) {
        out << line << '\n';
      }
    }
  }
  out << '\n' << optionsText << "\nMethods (inputs -> outputs):\n";
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  for (std::uint32_t i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO& interface = library->interfaces[i];
    out << "  " << ObjectTitle(interface) << ":\n";
    for (std::uint32_t m = 0; m < interface.methodCount; ++m) {
      out << "    " << Synopsis(interface.methods[m]) << '\n';
    }
  }
  out << "\neolvestra help METHOD describes one method.\n";
}

// Both pointers of ref must be set; the caller turns away an unknown name beforehand.
void WriteMethodHelp(std::ostream& out, const MethodRef& ref) {
  const EOLV_METHOD_INFO& method = *ref.method;
  out << Synopsis(method) << '\n'
      << "  " << ObjectName(*ref.interface) << ", " << ref.interface->interfaceName << ", DISPID "
      << method.dispid << '\n';
  // Null means there is no description, and the paragraph is then left out.
  if (const char* help = eolv_GetMethodHelp(ref.interface->kind, method.dispid)) {
    // Wrapping at 78 leaves room for the indent of two within 80 columns.
    for (const std::string& line : WrapWords(help, 78)) out << "  " << line << '\n';
  }
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    const EOLV_PARAM_INFO& param = method.params[i];
    out << "  " << param.name << ": " << Direction(param) << ", " << TypeName(param.type) << '\n';
  }
  if (method.paramCount == 0) out << "  no parameters\n";
}

}  // namespace eolvestra::cli
