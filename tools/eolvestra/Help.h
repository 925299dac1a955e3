#pragma once
#include <ostream>
#include <string>

#include "Binding.h"

namespace eolvestra::cli {

// The usage, the options and every method with its parameters, from the type description.
void WriteHelp(std::ostream& out, const std::string& optionsText);
// One method: its object, DISPID and each parameter with its direction and type.
void WriteMethodHelp(std::ostream& out, const MethodRef& ref);

}  // namespace eolvestra::cli
