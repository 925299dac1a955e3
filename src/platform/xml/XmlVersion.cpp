#include <libxml/parser.h>

#include <string>

#include "platform/base/LibraryVersions.h"

namespace eolvestra {

// The loaded library's own number ("20914" for 2.9.14), not the headers' of the build.
std::string XmlLibraryVersion() {
  const std::string number = xmlParserVersion != nullptr ? xmlParserVersion : "";
  if (number.size() < 5) return number.empty() ? "unknown" : number;
  const std::string major = number.substr(0, number.size() - 4);
  const int minor = std::stoi(number.substr(number.size() - 4, 2));
  const int patch = std::stoi(number.substr(number.size() - 2));
  return major + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace eolvestra
