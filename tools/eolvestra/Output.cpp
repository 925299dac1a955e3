/*
 * Turns the outputs of a finished call into text, either one bare value per line or a single JSON
 * object. Both writers walk the outputs in order and hand each value to the same visitor, whose
 * flag decides whether text goes through the JSON escaper; numbers look alike in both forms.
 */
#include "Output.h"

#include <cstdio>

namespace eolvestra::cli {
namespace {

struct ValueWriter {
  std::ostream& out;
  bool json;
  void operator()(const std::string& text) const { out << (json ? JsonString(text) : text); }
  void operator()(std::int32_t number) const { out << number; }
};

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void WritePlain(std::ostream& out, const CallResult& result) {
  for (const Output& output : result.outputs) {
    std::visit(ValueWriter{out, false}, output.value);
    out << '\n';
  }
  out.flush();
}

void WriteJson(std::ostream& out, const CallResult& result) {
  out << "{\"method\":" << JsonString(result.method) << ",\"outputs\":{";
  // Empty before the first member and a comma from then on, so a call without outputs gives {}.
  const char* separator = "";
  for (const Output& output : result.outputs) {
    out << separator << JsonString(output.name) << ':';
    std::visit(ValueWriter{out, true}, output.value);
    separator = ",";
  }
  out << "}}\n";
  out.flush();
}

}  // namespace eolvestra::cli
