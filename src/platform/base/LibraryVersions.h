#pragma once
#include <string>

// Versions of the libraries in use at run time, as a support desk asks for them. Each is
// answered by the room that wraps the library, in its *Version.cpp.
namespace eolvestra {

// soap/SoapHttpVersion.cpp
std::string CurlVersion();     // "8.5.0"
std::string CurlTlsVersion();  // curl's TLS library, "OpenSSL/3.0.11"
// xml/XmlVersion.cpp
std::string XmlLibraryVersion();  // "2.9.14"
// zip/ZipVersion.cpp
std::string ZipLibraryVersion();  // "1.7.3"

}  // namespace eolvestra
