#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Calls.h"
#include "Errors.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"

// Method lookup in the library's type description and the binding of a call's words to
// the method's parameters.
namespace eolvestra::cli {

struct MethodRef {
  const EOLV_INTERFACE_INFO* interface = nullptr;
  const EOLV_METHOD_INFO* method = nullptr;
};

// Letter case ignored; the two interfaces share no method name. Null members when unknown.
MethodRef FindMethod(std::string_view name);

bool IsInput(const EOLV_PARAM_INFO& param);
bool IsRetval(const EOLV_PARAM_INFO& param);

// One argument slot per parameter, in interface order.
struct BoundArgument {
  const EOLV_PARAM_INFO* param = nullptr;
  std::u16string text;  // the input's word, whatever the parameter's type
};

struct BoundCall {
  MethodRef ref;
  std::vector<BoundArgument> arguments;
  std::string source;  // the run file it came from; empty for the command line
  int line = 0;
};

// Inputs by position in interface order (outputs are skipped), or by name with letter case
// ignored. Raises UsageError for an unknown method or name, an input given twice, too many
// or missing inputs, or text that is not UTF-8. Messages name parameters, never the values, which may be passwords.
BoundCall Bind(const Call& call);

// "login: missing userName (inputs: userName password)"
UsageError MissingInput(const EOLV_METHOD_INFO& method, const EOLV_PARAM_INFO& param);

// "login userName password -> GUID"
std::string Synopsis(const EOLV_METHOD_INFO& method);

}  // namespace eolvestra::cli
