#pragma once
#include <string>
#include <string_view>

namespace eolvestra::sandbox {

// WSDL 1.1, document/literal, of the whole contract; location is the endpoint URL
// written into the service's port.
std::string BuildWsdl(std::string_view serviceNamespace, std::string_view location);

}  // namespace eolvestra::sandbox
