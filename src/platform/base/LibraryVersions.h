#pragma once
#include <string>

// Versions of the libraries in use at run time, as a support desk asks for them.
namespace eolvestra {

std::string CurlVersion();        // "8.5.0"
std::string CurlTlsVersion();     // curl's TLS library, "OpenSSL/3.0.11"
std::string XmlLibraryVersion();  // "2.9.14"
std::string ZipLibraryVersion();  // "1.7.3"

}  // namespace eolvestra
