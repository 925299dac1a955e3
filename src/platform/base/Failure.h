#pragma once
#include <exception>
#include <optional>
#include <string>

// What kind of failure a call ended in, beside its message, so that a host can react to the
// kind (retry a refused connection, not a SOAP fault) without reading the text.
namespace eolvestra {

// Values are those of EOLV_FAILURE_* in the public header; append only.
enum class FailureCategory : int {
  None = 0,
  Connect = 1,        // no connection: refused, unreachable, not sent
  Tls = 2,            // TLS handshake or certificate check failed
  Timeout = 3,        // a time limit ran out
  Cancelled = 4,      // the progress handler stopped the transfer
  HttpStatus = 5,     // the service answered with an error status
  SoapFault = 6,      // the service answered with a SOAP fault
  InvalidAnswer = 7,  // the answer was cut off, not SOAP, or not readable
  File = 8,           // a local file could not be opened, read or written
  Input = 9,          // an argument or a setting was not acceptable
  Other = 10,         // anything else (out of memory, internal)
  UnknownHost = 11,   // the host's name, or the proxy's, does not resolve
};

struct FailureDetail {
  FailureCategory category = FailureCategory::Other;
  int httpStatus = 0;     // 0 when no answer status was read
  std::string faultCode;  // SOAP faults only
  std::string cause;      // the failure's own reason in short, UTF-8
};

// The detail of any exception: the library's own errors carry one; a standard file-system
// error is a file failure; everything else is Other. `cause` is filled from the message
// when the error did not set one.
FailureDetail DetailOf(const std::exception& failure);

// The calling thread's latest failure. Set when a call fails, and also when a call that
// reports success keeps a failure it handled (login); cleared at the start of each call.
void RecordFailure(FailureDetail detail);
void ClearFailure() noexcept;
std::optional<FailureDetail> LastFailure();

}  // namespace eolvestra
