#include "ManPage.h"

#include "Help.h"
#include "Options.h"

namespace eolvestra::cli {
namespace {

// Text as roff prints it: backslashes and hyphens escaped, nothing read as a request.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// "\fBlogin\fR \fIuserName password\fR \(-> \fIGUID\fR"
std::string EntryLine(const EOLV_METHOD_INFO& method) {
  std::string inputs;
  std::string outputs;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    std::string& list = IsInput(method.params[i]) ? inputs : outputs;
    list += (list.empty() ? "" : " ") + std::string(method.params[i].name);
  }
  std::string line = "\\fB" + Roff(method.name) + "\\fR";
  if (!inputs.empty()) line += " \\fI" + Roff(inputs) + "\\fR";
  if (!outputs.empty()) line += " \\(-> \\fI" + Roff(outputs) + "\\fR";
  return line;
}

void Methods(std::ostream& out) {
  out << ".SH METHODS\n"
         "Each method with its inputs, then after \\(-> its outputs.\n";
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  for (std::uint32_t i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO& interface = library->interfaces[i];
    out << ".SS " << Roff(ObjectTitle(interface)) << '\n';
    for (std::uint32_t m = 0; m < interface.methodCount; ++m) {
      const EOLV_METHOD_INFO& method = interface.methods[m];
      const char* help = eolv_GetMethodHelp(interface.kind, method.dispid);
      out << ".TP\n" << EntryLine(method) << '\n' << Roff(help != nullptr ? help : "") << '\n';
    }
  }
}

}  // namespace

void WriteManPage(std::ostream& out, const std::string& version) {
  out << ".TH EOLVESTRA 1 \"\" \"eOlvestraSOAP " << Roff(version) << "\" \"User Commands\"\n"
      << ".nh\n"  // method and parameter names must not be hyphenated
      << ".SH NAME\n"
         "eolvestra \\- call the eOlvestraSOAP library's methods from the command line\n"
         ".SH SYNOPSIS\n"
         ".nf\n";
  for (const std::string& line : UsageLines()) out << Roff(line) << '\n';
  out << ".fi\n";
  for (const HelpSection& section : HelpSections()) {
    if (std::string_view(section.title) != "DESCRIPTION") continue;
    out << ".SH DESCRIPTION\n";
    for (const char* paragraph : section.paragraphs) out << ".PP\n" << Roff(paragraph) << '\n';
  }
  out << ".SH OPTIONS\n";
  for (const OptionHelp& option : OptionList()) {
    out << ".TP\n\\fB" << Roff(option.name) << "\\fR\n" << Roff(option.description) << '\n';
  }
  Methods(out);
  for (const HelpSection& section : HelpSections()) {
    if (std::string_view(section.title) == "DESCRIPTION") continue;
    out << ".SH " << section.title << '\n';
    for (const char* paragraph : section.paragraphs) out << ".PP\n" << Roff(paragraph) << '\n';
  }
  out << ".SH SEE ALSO\n"
         "\\fBeolvestra help\\fR \\fIMETHOD\\fR describes one method with its parameters.\n";
}

}  // namespace eolvestra::cli
