#pragma once
#include <cstdint>
#include <string>

#include "service/LibraryState.h"

// The operation layer: accessors of the library-wide service state (LibraryState.h) and one
// wrapper per service operation. Every wrapper and every accessor below takes the state's
// one lock, so calls from several threads run one after the other.
//
// Text arguments are 8-bit (AnsiString) and answers wide; attachments and documents are
// octets in a plain std::string and are never converted.
namespace eolvestra {

class AttachmentSink;
class HttpBodySource;

// ---- Library-wide state --------------------------------------------------------------

// Session identifier sent as `guid`; empty at load, set by SOAPLogin and SOAPCheckGuid.
AnsiString SessionGuid();
void SetSessionGuid(AnsiString guid);

// URL of the service endpoint; empty means the default service URL (test host, http).
AnsiString EndpointAddress();
void SetEndpointAddress(AnsiString url);

// The two endpoint switches; both false at load. The function object sets them and then
// picks the address with ServiceEndpointUrl(UseSSL(), UseTest()).
bool UseSSL();
void SetUseSSL(bool useSSL);
bool UseTest();
void SetUseTest(bool useTest);

// The endpoint URL for the two switches, made from the current service hosts.
AnsiString ServiceEndpointUrl(bool useSSL, bool useTest);

// ---- Run-time settings (outside the automation interfaces) ---------------------------

// Overrides the production and the test service host ("host" or "host:port", ASCII); an empty
// text restores the build's host. Takes effect when an address is next chosen (and at once
// for the default address). Throws EConvertError naming a text that is not a host.
void SetServiceHosts(const std::string& productionHost, const std::string& testHost);
std::string ProductionHost();
std::string TestHost();

// CA bundle file (PEM) trusted for https instead of the system's store; empty restores the
// system store. Verification of certificate and host name is always on.
// Throws EFileError when the file cannot be read.
void SetCaBundle(const Utf8String& path);
Utf8String CaBundle();

// Connect time-out, and the stall limit: a transfer that moves no octet for this many
// seconds fails. Both must be at least 1; EConvertError otherwise.
void SetConnectTimeout(long seconds);
void SetStallTimeout(long seconds);
long ConnectTimeout();
long StallTimeout();
// The same to the millisecond, and the limit of a whole request (0: none); a connect or
// stall limit of 0 restores its default. Negative: EConvertError and nothing changes.
void SetTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds stall,
                   std::chrono::milliseconds total);
HttpSettings CurrentHttpSettings();
// How long a file write waits for another writer of the same file: the stall limit, or the
// limit of a whole request when that is shorter.
std::chrono::milliseconds FileLockWait();

// The transfer's progress handler (a cancelled transfer fails the call with an
// ESOAPHTTPException). An empty handler removes it. Returns the previous.
ProgressHandler SetProgressHandler(ProgressHandler handler);
// Every later exchange goes to the host's handler and to the trace file's writer, each set
// on its own (empty: none), shown as the options say.
void SetTraceHandler(TraceHandler handler);
void SetTraceFileWriter(TraceHandler writer);
void SetTraceOptions(TraceOptions options);

// ---- Operation wrappers ----------------------------------------------------------------
// Every wrapper except SOAPLogin passes every failure on as an exception (eolvestra::Error).

// Failures are shown through ShowMessage and end there: the result is then empty and
// SessionGuid keeps its value.
std::u16string SOAPLogin(const AnsiString& userName, const AnsiString& password);
// `document` travels as the request's attachment, octets unchanged.
std::u16string SOAPSendDocument(std::string document, bool isArchived);
// The same with the octets read from `document` as they go out; a source that yields more
// or fewer octets than its size fails the call with the source's error.
std::u16string SOAPSendDocument(HttpBodySource& document, bool isArchived);
// Returns the attachment of the answer (empty when it carried none); the answer is dropped.
std::string SOAPReceiveDocument(std::int32_t docId);
// The same with the attachment handed to `document` as it arrives, never held whole; on a
// failure `document` may have taken some of it.
void SOAPReceiveDocument(std::int32_t docId, AttachmentSink& document);
std::u16string SOAPReceiveDocumentCommit(std::int32_t docId, bool isArchived);
std::u16string SOAPGetMyRoles();
std::u16string SOAPGetMyRolesByApp(const AnsiString& applicationName);
std::u16string SOAPChangePassword(const AnsiString& oldPassword, const AnsiString& newPassword);
std::u16string SOAPTransformDocument(const std::u16string& docB64Encoded,
                                     const AnsiString& docFormatOut);
std::u16string SOAPTransformDocumentByType(const std::u16string& docB64Encoded,
                                           const AnsiString& docType, const AnsiString& docFormatIn,
                                           const AnsiString& docFormatOut);
std::u16string SOAPFindELocations(const AnsiString& filter);
std::u16string SOAPGetELocationByELocationId(const AnsiString& eLocationId);
std::u16string SOAPGetDocumentList(const AnsiString& taxNumber, const AnsiString& filterXml);
std::u16string SOAPGetDocumentTypeAndFormat(const std::u16string& docB64Encoded);
std::u16string SOAPVersion();
// Sends `inStr` to echo; when the answer differs from it, `inStr` becomes SessionGuid.
// Returns the answer.
std::u16string SOAPCheckGuid(const std::u16string& inStr);
std::int32_t SOAPIsUserEDIEnabled(const AnsiString& userName, const AnsiString& password,
                                  const AnsiString& TaxId);
std::u16string SOAPIsCompanyEDIEnabled(const AnsiString& TaxId);
std::u16string SOAPGetDocumentListUnaccepted(const AnsiString& taxNumber,
                                             const AnsiString& filterXml);

}  // namespace eolvestra
