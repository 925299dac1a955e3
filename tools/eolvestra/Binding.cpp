#include "Binding.h"

#include <optional>

#include "Errors.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

// Names are joined by single spaces for use inside error texts; a method without inputs yields
// "none", so the brackets around it are never empty.
std::string InputNames(const EOLV_METHOD_INFO& method) {
  std::string names;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    if (!IsInput(method.params[i])) continue;
    if (!names.empty()) names += ' ';
    names += method.params[i].name;
  }
  return names.empty() ? "none" : names;
}

std::size_t InputCount(const EOLV_METHOD_INFO& method) {
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) count += IsInput(method.params[i]);
  return count;
}

// Fills one input slot from its word. Numbers and booleans go to the library as text: it
// reads them when the call runs, so a bad one fails that call alone, as an input failure.
void SetInput(BoundArgument& slot, const std::string& method, const std::string& value) {
  auto text = ToUtf16(value);
  if (!text) throw UsageError(method + ": " + slot.param->name + " is not valid UTF-8 text");
  slot.text = std::move(*text);
}

}  // namespace

UsageError MissingInput(const EOLV_METHOD_INFO& method, const EOLV_PARAM_INFO& param) {
  return UsageError(std::string(method.name) + ": missing " + param.name +
                    " (inputs: " + InputNames(method) + ")");
}

bool IsInput(const EOLV_PARAM_INFO& param) {
  return (param.flags & EOLV_PARAM_IN) != 0;
}

bool IsRetval(const EOLV_PARAM_INFO& param) {
  return (param.flags & EOLV_PARAM_RETVAL) != 0;
}

MethodRef FindMethod(std::string_view name) {
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  for (std::uint32_t i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO& interface = library->interfaces[i];
    for (std::uint32_t m = 0; m < interface.methodCount; ++m) {
      if (EqualsIgnoringCase(interface.methods[m].name, name)) {
        return MethodRef{&interface, &interface.methods[m]};
      }
    }
  }
  return {};
}

BoundCall Bind(const Call& call) {
  BoundCall bound;
  bound.ref = FindMethod(call.method);
  if (bound.ref.method == nullptr) {
    throw UsageError("unknown method '" + call.method + "'");
  }
  const EOLV_METHOD_INFO& method = *bound.ref.method;
  const std::string name = method.name;
  if (call.positional.size() > InputCount(method)) {
    throw UsageError(name + " takes " + std::to_string(InputCount(method)) + " argument(s) (" +
                     InputNames(method) + "), " + std::to_string(call.positional.size()) +
                     " given");
  }
  std::vector<bool> given(method.paramCount, false);
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    bound.arguments.push_back(BoundArgument{&method.params[i], {}});
  }
  std::size_t next = 0;
  for (const std::string& value : call.positional) {
    while (!IsInput(method.params[next])) ++next;
    SetInput(bound.arguments[next], name, value);
    given[next++] = true;
  }
  for (const auto& [argName, value] : call.named) {
    std::optional<std::uint32_t> index;
    for (std::uint32_t i = 0; i < method.paramCount && !index; ++i) {
      if (IsInput(method.params[i]) && EqualsIgnoringCase(method.params[i].name, argName))
        index = i;
    }
    if (!index) {
      throw UsageError(name + " has no input named '" + argName +
                       "' (inputs: " + InputNames(method) + ")");
    }
    if (given[*index]) {
      throw UsageError(name + ": " + method.params[*index].name + " given twice");
    }
    SetInput(bound.arguments[*index], name, value);
    given[*index] = true;
  }
  for (const BoundArgument& argument : bound.arguments) {
    // The files an envelope names are found beside it, which a copy of standard input
    // has not.
    if (std::string_view(argument.param->name) == "EnvelopeFN" && argument.text == u"-") {
      throw UsageError(name + ": EnvelopeFN cannot be - (standard input)");
    }
  }
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    if (IsInput(method.params[i]) && !given[i]) throw MissingInput(method, method.params[i]);
  }
  return bound;
}

std::string Synopsis(const EOLV_METHOD_INFO& method) {
  std::string inputs;
  std::string outputs;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    // Whatever is not an input is listed after the arrow, the return value included.
    std::string& list = IsInput(method.params[i]) ? inputs : outputs;
    list += ' ';
    list += method.params[i].name;
  }
  std::string text = method.name + inputs;
  if (!outputs.empty()) text += " ->" + outputs;
  return text;
}

}  // namespace eolvestra::cli
