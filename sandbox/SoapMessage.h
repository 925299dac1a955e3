#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Contract.h"
#include "Fault.h"

namespace eolvestra::sandbox {

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// One decoded document-style call: the operation and its parameters, checked against
// the contract (names, no strays, typed values readable).
class SoapCall {
 public:
  const Operation& operation() const { return *operation_; }
  // Absent and nil parameters read as the empty text.
  std::string Text(std::string_view name) const;
  int32_t Integer(std::string_view name) const;
  bool Boolean(std::string_view name) const;

 private:
  friend SoapCall ReadSoapCall(std::string_view, std::string_view, std::string_view);
  const Operation* operation_ = nullptr;
  std::map<std::string, std::string, std::less<>> values_;
};

// Parses a SOAP 1.1 request envelope. soapAction is the header's value (quotes and all);
// when it names an operation it must be the one in the body. Throws Fault.
SoapCall ReadSoapCall(std::string_view envelope, std::string_view serviceNamespace,
                      std::string_view soapAction);

// "<op>Response" holding one "<op>Return" in the service namespace.
std::string BuildResponse(const Operation& operation, std::string_view result,
                          std::string_view serviceNamespace);
std::string BuildFault(const Fault& fault);

// Character data or attribute value: markup escaped, CR kept as a reference, characters
// XML cannot carry and malformed UTF-8 replaced by U+FFFD.
std::string XmlEscape(std::string_view text, bool attribute = false);

}  // namespace eolvestra::sandbox
