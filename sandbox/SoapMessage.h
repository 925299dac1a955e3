#pragma once
#include <cstdint>
#include <map>
#include <optional>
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
  // The Content-Id (without angle brackets) that the body's document element names with
  // href="cid:...", for operations whose request carries an attachment.
  const std::optional<std::string>& DocumentReference() const { return documentReference_; }

 private:
  friend SoapCall ReadSoapCall(std::string_view, std::string_view, std::string_view);
  const Operation* operation_ = nullptr;
  std::map<std::string, std::string, std::less<>> values_;
  std::optional<std::string> documentReference_;
};

// Parses a SOAP 1.1 request envelope. soapAction is the header's value (quotes and all);
// when it names an operation it must be the one in the body. Throws Fault.
SoapCall ReadSoapCall(std::string_view envelope, std::string_view serviceNamespace,
                      std::string_view soapAction);

// "<op>Response" holding one "<op>Return" in the service namespace.
std::string BuildResponse(const Operation& operation, std::string_view result,
                          std::string_view serviceNamespace);
// "<op>Response" holding only the document element that refers to the answer's MIME part
// of that Content-Id: what stubs generated from the WSDL's MIME binding read.
std::string BuildDocumentResponse(const Operation& operation, std::string_view contentId,
                                  std::string_view serviceNamespace);
std::string BuildFault(const Fault& fault);

// Character data or attribute value: markup escaped, CR kept as a reference, characters
// XML cannot carry and malformed UTF-8 replaced by U+FFFD.
std::string XmlEscape(std::string_view text, bool attribute = false);

}  // namespace eolvestra::sandbox
