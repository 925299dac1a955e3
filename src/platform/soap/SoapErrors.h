#pragma once
#include <string>

#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"

namespace eolvestra {

// The texts the service client fails with, as its hosts know them; the arguments fill the
// placeholders in the order the comments give.
enum class SoapText {
  kInvalidUrl,            // the URL
  kInternetCall,          // the system's reason, the URL, the SOAPAction without quotes
  kHttpStatus,            // the status text, the status code, the URL
  kInvalidContentType,    // the Content-Type
  kNoDocumentElement,     //
  kNotAnEnvelope,         // namespace and name expected, namespace and name found
  kEnvelopeWithoutNodes,  //
  kSecondHeaderOrBody,    //
  kNoResultElement,       // the response element's XML
  kNotAnInteger,          // the trimmed text
  kServiceNotAvailable,   // shown by login for a transport failure
  kDocumentCutOff,        //
  kNoHttpSession,         //
  kRequestRunning,        // the SOAPAction without quotes
  kNoDataMoved,           // the seconds
  kTransferCancelled,     //
  kOutOfMemoryReading,    //
  kHeadersCutOff,         //
  kConnectFailed,         // the host, the port, the system's reason
};

inline std::string SoapErrorText(SoapText text, std::initializer_list<std::string_view> args = {}) {
  static constexpr std::string_view kTexts[] = {
      "Invalid url '%s' - only supports 'http' and 'https' schemes",
      "%s - URL:%s - SOAPAction:%s",
      "%s (%d) - '%s'",
      "Received content of invalid Content-Type setting: %s - SOAP expects \"text/xml\"",
      "Invalid SOAP Response",
      "DocumentElement %s:%s expected, %s:%s found",
      "Invalid SOAP request",
      "Invalid SOAP response",
      "SOAP Response Packet: result element expected, received \"%s\"",
      "'%s' is not a valid integer value",
      "Servis is not available!",
      "The answer was cut off inside its document (no closing delimiter)",
      "Cannot create the HTTP session",
      "A request cannot start while another is running - SOAPAction:%s",
      "No data moved for %s seconds",
      "Transfer cancelled",
      "Out of memory reading the answer",
      "The connection closed inside the answer's headers",
      "Failed to connect to %s port %s: %s",
  };
  static_assert(std::size(kTexts) == static_cast<std::size_t>(SoapText::kConnectFailed) + 1);
  return FillText(kTexts[static_cast<std::size_t>(text)], args);
}

// A failure of the HTTP exchange: bad URL scheme, connection or transfer failure, an error
// status, a plain-text or HTML answer, a cancelled transfer.
class ESOAPHTTPException : public Error {
 public:
  explicit ESOAPHTTPException(const std::string& message)
      : Error(message, FailureCategory::Other) {}
  ESOAPHTTPException(const std::string& message, FailureDetail detail)
      : Error(message, std::move(detail)) {}
};

// The failure of an answer with an error status; `statusText` is the status line's reason.
inline ESOAPHTTPException HttpStatusError(long status, std::string_view statusText,
                                          std::string_view url) {
  const std::string number = std::to_string(status);
  return ESOAPHTTPException(SoapErrorText(SoapText::kHttpStatus, {statusText, number, url}),
                            FailureDetail{FailureCategory::HttpStatus,
                                          static_cast<int>(status),
                                          {},
                                          std::string(statusText) + " (" + number + ")"});
}

// An answer that is not a usable SOAP envelope.
class ESOAPDomConvertError : public Error {
 public:
  explicit ESOAPDomConvertError(const std::string& message)
      : Error(message, FailureCategory::InvalidAnswer) {}
};

// A SOAP fault returned by the service; the message is the fault string.
class ERemotableException : public Error {
 public:
  ERemotableException(const std::string& faultString, std::string faultCode, std::string faultActor,
                      std::string faultDetail)
      : Error(faultString, FailureDetail{FailureCategory::SoapFault, 0, faultCode, faultString}),
        faultCode_(std::move(faultCode)),
        faultActor_(std::move(faultActor)),
        faultDetail_(std::move(faultDetail)) {}

  const std::string& FaultCode() const { return faultCode_; }
  const std::string& FaultActor() const { return faultActor_; }
  // The detail element as XML, empty when the fault had none.
  const std::string& FaultDetail() const { return faultDetail_; }

 private:
  std::string faultCode_;
  std::string faultActor_;
  std::string faultDetail_;
};

}  // namespace eolvestra
