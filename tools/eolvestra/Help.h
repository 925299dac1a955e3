#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "Binding.h"

// The CLI's own description, written once: --help lays it out for a terminal, the man page
// for man. The methods and their help come from the library's type description.
namespace eolvestra::cli {

// "eolvestra [OPTIONS] run FILE|-", each a line of its own.
const std::vector<std::string>& UsageLines();

// A part of the description: DESCRIPTION, EXIT STATUS, PASSWORDS; its paragraphs unwrapped.
struct HelpSection {
  const char* title;
  const char* lead;  // what --help puts before the first paragraph in place of the title
  std::vector<const char*> paragraphs;
};
const std::vector<HelpSection>& HelpSections();

// "Function object (eOlvestraSOAP.eOlvestraFunc)"
std::string ObjectTitle(const EOLV_INTERFACE_INFO& interface);

// The usage, the options and every method with its parameters.
void WriteHelp(std::ostream& out, const std::string& optionsText);
// One method: its object, DISPID and each parameter with its direction and type.
void WriteMethodHelp(std::ostream& out, const MethodRef& ref);

}  // namespace eolvestra::cli
