#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "Session.h"

namespace eolvestra::cli {

// Each output on a line of its own, as the library gave it.
void WritePlain(std::ostream& out, const CallResult& result);
// One JSON object on one line: {"method":"login","outputs":{"GUID":"..."}}.
void WriteJson(std::ostream& out, const CallResult& result);

// A JSON string literal; control characters and the quote and backslash are escaped, other
// text stays UTF-8.
std::string JsonString(std::string_view text);

}  // namespace eolvestra::cli
