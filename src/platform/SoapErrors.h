#pragma once
#include <string>

#include "platform/Errors.h"

namespace eolvestra {

// A failure of the HTTP exchange: bad URL scheme, connection or transfer failure, an error
// status, a plain-text or HTML answer, a cancelled transfer.
class ESOAPHTTPException : public Error {
 public:
  explicit ESOAPHTTPException(const std::string& message)
      : Error(message, FailureCategory::Other) {}
  ESOAPHTTPException(const std::string& message, FailureDetail detail)
      : Error(message, std::move(detail)) {}
};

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
