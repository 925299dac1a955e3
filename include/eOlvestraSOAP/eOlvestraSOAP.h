/* eOlvestraSOAP: document-exchange service client and document packs.
 *
 * The library interface: two reference-counted object kinds, eOlvestraFunc (the service
 * client) and eOlvestraPack (document packs), one function per method, late binding by
 * name and DISPID, and a few process-wide settings.
 *
 * Conventions
 * - Text in is NUL-terminated UTF-16 (const char16_t*); NULL reads as the empty text.
 * - Text out is library-allocated UTF-16 (char16_t**), freed with eolv_FreeString. An out
 *   pointer that is NULL means the output is not wanted. On failure every text output is
 *   set to NULL and every number output to 0.
 * - Every method returns 0 (EOLV_S_OK) on success and EOLV_E_UNEXPECTED on failure; the
 *   calling thread's error record then holds the message (eolv_GetErrorInfo). Each call
 *   clears the record first, so it always belongs to the latest failed call.
 * - Windows: eOlvestraSOAP.dll exports all of this, stdcall (EOLV_CALL), with its import
 *   library made from its .def file. char16_t is wchar_t there (UTF-16), so L"..." texts
 *   pass as they are in C. The objects of this interface come from eolv_CreateObject; the
 *   DLL's GetOlvestraFunc and GetOlvestraPack hand out COM interface pointers instead.
 * - Threads: use each object from one thread at a time. The process-wide service state
 *   (session, endpoint, transport) is shared by every eOlvestraFunc object; the library
 *   runs calls on it one after the other. Reference counting is thread-safe, and the
 *   error record belongs to the calling thread.
 */
#ifndef EOLVESTRASOAP_H
#define EOLVESTRASOAP_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#if defined(EOLV_BUILDING_LIBRARY)
/* What leaves the DLL is listed in its .def file, every function below among it. */
#define EOLV_API
#else
#define EOLV_API __declspec(dllimport)
#endif
/* The DLL's functions and the handlers it calls are stdcall, as a VBA Declare, a Delphi
 * "stdcall" external and the Windows API itself; exported by their plain names. */
#define EOLV_CALL __stdcall
#else
#define EOLV_API __attribute__((visibility("default")))
#define EOLV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes -------------------------------------------------------------------- */

#define EOLV_S_OK ((int32_t)0x00000000)
#define EOLV_S_FALSE ((int32_t)0x00000001)
#define EOLV_E_UNEXPECTED ((int32_t)0x8000FFFF)        /* a method failed; see the error record */
#define EOLV_E_POINTER ((int32_t)0x80004003)           /* a required pointer was NULL */
#define EOLV_E_INVALIDARG ((int32_t)0x80070057)        /* wrong object kind or bad setting value */
#define EOLV_E_CLASSNOTAVAILABLE ((int32_t)0x80040111) /* eolv_CreateObject: unknown class */
#define EOLV_DISP_E_UNKNOWNNAME ((int32_t)0x80020006)
#define EOLV_DISP_E_MEMBERNOTFOUND ((int32_t)0x80020003)
#define EOLV_DISP_E_TYPEMISMATCH ((int32_t)0x80020005)
#define EOLV_DISP_E_NONAMEDARGS ((int32_t)0x80020007) /* unknown or repeated argument name */
#define EOLV_DISP_E_EXCEPTION ((int32_t)0x80020009)   /* the invoked method failed */
#define EOLV_DISP_E_BADPARAMCOUNT ((int32_t)0x8002000E)

/* ---- Objects ------------------------------------------------------------------------- */

typedef struct eOlvestraFunc eOlvestraFunc;
typedef struct eOlvestraPack eOlvestraPack;

#define EOLV_PROGID_FUNC u"eOlvestraSOAP.eOlvestraFunc"
#define EOLV_PROGID_PACK u"eOlvestraSOAP.eOlvestraPack"
#define EOLV_CLSID_FUNC u"{3304F4B8-3352-42A0-A6B9-5A7B2B45E8D9}"
#define EOLV_CLSID_PACK u"{AACF4099-1E01-4DB2-B5DE-67E48EDBE469}"
#define EOLV_IID_FUNC u"{545ED7D4-65BC-4DE9-906A-51400F15B974}"
#define EOLV_IID_PACK u"{CB1AE3F8-5E72-416C-8BEC-9F254D9F8D95}"

/* Reference counting for both kinds. Both return the new count; the object is destroyed on
 * its last release. NULL is ignored (returns 0). */
EOLV_API uint32_t EOLV_CALL eolv_AddRef(void* obj);
EOLV_API uint32_t EOLV_CALL eolv_Release(void* obj);

/* On Windows, GetOlvestraFunc, GetOlvestraPack and DllCanUnloadNow are the COM server's
 * exports, typed by its type library; these are their forms for the library interface. */
#if !defined(_WIN32)
/* Plain creation: stores a new object with one reference in *obj and then releases what
 * *obj held before, if not NULL. Objects made here are not counted by DllCanUnloadNow. */
EOLV_API void EOLV_CALL GetOlvestraFunc(eOlvestraFunc** obj);
EOLV_API void EOLV_CALL GetOlvestraPack(eOlvestraPack** obj);
#endif

/* Class factories: progIdOrClsid is a ProgID or a CLSID in braces (letter case ignored).
 * Unknown: EOLV_E_CLASSNOTAVAILABLE with *obj set to NULL. */
EOLV_API int32_t EOLV_CALL eolv_CreateObject(const char16_t* progIdOrClsid, void** obj);

#if !defined(_WIN32)
/* 0 when no object made by eolv_CreateObject is alive, else 1. */
EOLV_API int32_t EOLV_CALL DllCanUnloadNow(void);
#endif

/* ---- Strings and errors -------------------------------------------------------------- */

EOLV_API void EOLV_CALL eolv_FreeString(char16_t* text);

/* Hands over the calling thread's error record and clears it: 0 when there was one, 1 when
 * none (the outputs are then NULL). description is the failure's message, source the
 * ProgID of the object's class, iid the IID of its interface in braces. Each output may be
 * NULL when not wanted; the texts are freed with eolv_FreeString. */
EOLV_API int32_t EOLV_CALL eolv_GetErrorInfo(char16_t** description, char16_t** source,
                                             char16_t** iid);

/* What kind of failure the calling thread's latest call ended in, beside its description
 * (which stays the message, with the result code EOLV_E_UNEXPECTED for every method). */
#define EOLV_FAILURE_NONE 0
#define EOLV_FAILURE_CONNECT 1        /* no connection: refused, unreachable, not sent */
#define EOLV_FAILURE_TLS 2            /* TLS handshake or certificate check */
#define EOLV_FAILURE_TIMEOUT 3        /* a time limit ran out (eolv_SetTimeLimits) */
#define EOLV_FAILURE_CANCELLED 4      /* the progress handler stopped the transfer */
#define EOLV_FAILURE_HTTP_STATUS 5    /* the service answered with an error status */
#define EOLV_FAILURE_SOAP_FAULT 6     /* the service answered with a SOAP fault */
#define EOLV_FAILURE_INVALID_ANSWER 7 /* the answer was cut off, not SOAP, or unreadable */
#define EOLV_FAILURE_FILE 8           /* a local file could not be opened, read or written */
#define EOLV_FAILURE_INPUT 9          /* an argument or a setting was not acceptable */
#define EOLV_FAILURE_OTHER 10         /* anything else (out of memory, internal) */
#define EOLV_FAILURE_UNKNOWN_HOST 11  /* the host's name, or the proxy's, does not resolve */

/* The detail of the calling thread's latest failure: 0 when there is one, 1 when the latest
 * call had none (outputs 0 and NULL). httpStatus is the answer's status when one was read,
 * else 0; faultCode the SOAP fault's code (empty for other kinds); cause the failure's
 * reason in short ("Failed to connect to 127.0.0.1 port 40999: Connection refused"). A
 * login whose exchange fails still returns 0 after its message, and keeps its cause here.
 * Reading does not clear it (unlike eolv_GetErrorInfo); the next call does. Each output
 * may be NULL; texts are freed with eolv_FreeString. */
EOLV_API int32_t EOLV_CALL eolv_GetFailureDetail(int32_t* category, int32_t* httpStatus,
                                                 char16_t** faultCode, char16_t** cause);

/* A short ASCII name of a category ("connect", "tls", "timeout", "cancelled",
 * "http-status", "soap-fault", "invalid-answer", "file", "input", "other", "unknown-host",
 * "none"); NULL for an unknown value. */
EOLV_API const char* EOLV_CALL eolv_FailureCategoryName(int32_t category);

/* ---- Version ------------------------------------------------------------------------- */

/* All texts ASCII, alive as long as the library is loaded; fields are only ever added at
 * the end. */
typedef struct EOLV_VERSION_INFO {
  const char* version;          /* of this library, "1.0.0" */
  const char* sourceRevision;   /* the source it was built from, or "unknown" */
  const char* curlVersion;      /* libcurl in use */
  const char* tlsVersion;       /* libcurl's TLS library, "OpenSSL/3.0.11" */
  const char* libxml2Version;   /* libxml2 in use */
  const char* libzipVersion;    /* libzip in use */
  const char* productionHost;   /* built in (eolv_SetServiceHosts overrides at run time) */
  const char* testHost;         /* built in */
  const char* serviceNamespace; /* built in */
} EOLV_VERSION_INFO;
EOLV_API const EOLV_VERSION_INFO* EOLV_CALL eolv_GetVersionInfo(void);

/* ---- eOlvestraFunc: the service client ----------------------------------------------- */

EOLV_API int32_t EOLV_CALL eOlvestraFunc_login(eOlvestraFunc* obj, const char16_t* userName,
                                               const char16_t* password, char16_t** GUID);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_sendDocument(eOlvestraFunc* obj, const char16_t* document,
                                                      const char16_t* isArchived,
                                                      char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_sendDocumentFN(eOlvestraFunc* obj,
                                                        const char16_t* documentFN,
                                                        const char16_t* isArchived,
                                                        char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_receiveDocumentFN(eOlvestraFunc* obj, int32_t docId,
                                                           const char16_t* documentFN);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_changePassword(eOlvestraFunc* obj,
                                                        const char16_t* oldPassword,
                                                        const char16_t* newPassword);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_receiveDocumentCommit(eOlvestraFunc* obj, int32_t docId,
                                                               int16_t isArchived);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getMyRoles(eOlvestraFunc* obj, char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getMyRolesByApp(eOlvestraFunc* obj,
                                                         const char16_t* applicationName,
                                                         char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_transformDocument(eOlvestraFunc* obj,
                                                           const char16_t* docB64Encoded,
                                                           const char16_t* docFormatOut,
                                                           char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_transformDocumentByType(
    eOlvestraFunc* obj, const char16_t* docB64Encoded, const char16_t* docType,
    const char16_t* docFormatIn, const char16_t* docFormatOut, char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_findELocations(eOlvestraFunc* obj, const char16_t* filter,
                                                        char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getELocationByELocationId(eOlvestraFunc* obj,
                                                                   const char16_t* eLocationId,
                                                                   char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getDocumentList(eOlvestraFunc* obj,
                                                         const char16_t* taxNumber,
                                                         const char16_t* filterXml,
                                                         char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getDocumentTypeAndFormat(eOlvestraFunc* obj,
                                                                  const char16_t* docB64Encoded,
                                                                  char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_version(eOlvestraFunc* obj, char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_checkGUID(eOlvestraFunc* obj, const char16_t* inStr,
                                                   char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_zakodiraj(eOlvestraFunc* obj, const char16_t* inText,
                                                   const char16_t* inPassword, char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_odkodiraj(eOlvestraFunc* obj, const char16_t* inText,
                                                   const char16_t* inPassword, char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_isUserEDIEnabled(eOlvestraFunc* obj,
                                                          const char16_t* userName,
                                                          const char16_t* password,
                                                          const char16_t* TaxId, int32_t* Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_isCompanyEDIEnabled(eOlvestraFunc* obj,
                                                             const char16_t* TaxId,
                                                             char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_getDocumentListUnaccepted(eOlvestraFunc* obj,
                                                                   const char16_t* taxNumber,
                                                                   const char16_t* filterXml,
                                                                   char16_t** Result);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_useSSL(eOlvestraFunc* obj, const char16_t* isSecure);
EOLV_API int32_t EOLV_CALL eOlvestraFunc_useTest(eOlvestraFunc* obj, const char16_t* isTestEnv);

/* ---- eOlvestraPack: document packs --------------------------------------------------- */

EOLV_API int32_t EOLV_CALL eOlvestraPack_setPackFN(eOlvestraPack* obj, const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_setHalcomPackFN(eOlvestraPack* obj,
                                                         const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_getPackFN(eOlvestraPack* obj, const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_getHalcomPackFN(eOlvestraPack* obj,
                                                         const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_addDocumentFN(eOlvestraPack* obj, const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_addAttachmentFN(eOlvestraPack* obj,
                                                         const char16_t* packFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_setEnvelopeFN(eOlvestraPack* obj,
                                                       const char16_t* EnvelopeFN);
EOLV_API int32_t EOLV_CALL eOlvestraPack_setHalcomEnvelopeFN(eOlvestraPack* obj,
                                                             const char16_t* EnvelopeFN,
                                                             const char16_t* GUID,
                                                             const char16_t* IssuerTaxPrefix,
                                                             const char16_t* RecipientTaxPrefix);
EOLV_API int32_t EOLV_CALL eOlvestraPack_setHalcomEnvelopeIclFN(eOlvestraPack* obj,
                                                                const char16_t* EnvelopeFN,
                                                                const char16_t* GUID,
                                                                const char16_t* IssuerTaxPrefix,
                                                                const char16_t* RecipientTaxPrefix);
EOLV_API int32_t EOLV_CALL eOlvestraPack_getHalcomIclPackFN(eOlvestraPack* obj,
                                                            const char16_t* packFN);

/* ---- Type description ---------------------------------------------------------------- */

/* Parameter and variant types (the values of the automation variant types). */
#define EOLV_VT_EMPTY 0
#define EOLV_VT_INT32 3  /* long */
#define EOLV_VT_STRING 8 /* BSTR */
#define EOLV_VT_BOOL 11  /* VARIANT_BOOL: 0 false, -1 true */

/* Parameter direction flags. */
#define EOLV_PARAM_IN 1
#define EOLV_PARAM_OUT 2
#define EOLV_PARAM_RETVAL 8 /* also OUT: the method's value for a late-bound caller */

/* Which interface a description or an object belongs to. */
#define EOLV_KIND_NONE 0
#define EOLV_KIND_FUNC 1
#define EOLV_KIND_PACK 2

/* All texts of the description are ASCII and live as long as the library is loaded. */
typedef struct EOLV_PARAM_INFO {
  const char* name;
  uint16_t type;  /* EOLV_VT_STRING, EOLV_VT_INT32 or EOLV_VT_BOOL */
  uint16_t flags; /* EOLV_PARAM_* */
} EOLV_PARAM_INFO;

typedef struct EOLV_METHOD_INFO {
  int32_t dispid;
  const char* name;
  uint32_t paramCount;
  const EOLV_PARAM_INFO* params; /* in interface order */
} EOLV_METHOD_INFO;

typedef struct EOLV_INTERFACE_INFO {
  int32_t kind;              /* EOLV_KIND_FUNC or EOLV_KIND_PACK */
  const char* interfaceName; /* "IeOlvestraFunc" */
  const char* iid;           /* in braces */
  const char* coclassName;   /* "eOlvestraFunc" */
  const char* progId;        /* "eOlvestraSOAP.eOlvestraFunc" */
  const char* clsid;         /* in braces */
  uint32_t methodCount;
  const EOLV_METHOD_INFO* methods; /* in interface slot order */
} EOLV_INTERFACE_INFO;

typedef struct EOLV_LIBRARY_INFO {
  const char* name;       /* "eOlvestraSOAP" */
  const char* helpString; /* "eOlvestraSOAP Library" */
  const char* libid;      /* in braces */
  uint16_t versionMajor;
  uint16_t versionMinor;
  uint32_t interfaceCount;
  const EOLV_INTERFACE_INFO* interfaces; /* IeOlvestraFunc, then IeOlvestraPack */
} EOLV_LIBRARY_INFO;

/* The description that drives late binding; read-only. */
EOLV_API const EOLV_LIBRARY_INFO* EOLV_CALL eolv_GetLibraryInfo(void);
/* EOLV_KIND_FUNC or EOLV_KIND_PACK; NULL for any other value. */
EOLV_API const EOLV_INTERFACE_INFO* EOLV_CALL eolv_GetInterfaceInfo(int32_t kind);
/* The interface of a live object; NULL when obj is NULL or not an object of this library. */
EOLV_API const EOLV_INTERFACE_INFO* EOLV_CALL eolv_GetObjectInterface(void* obj);
/* One line on what the method does and what its arguments accept (ASCII, lives as long as
 * the library); NULL when the kind has no method with that DISPID. */
EOLV_API const char* EOLV_CALL eolv_GetMethodHelp(int32_t kind, int32_t dispid);

/* ---- Late binding -------------------------------------------------------------------- */

typedef struct EOLV_VARIANT {
  uint16_t vt;      /* EOLV_VT_* */
  int16_t boolVal;  /* EOLV_VT_BOOL */
  int32_t intVal;   /* EOLV_VT_INT32 */
  char16_t* strVal; /* EOLV_VT_STRING; NULL reads as the empty text */
} EOLV_VARIANT;

/* Frees a string the library put into the variant and makes it EOLV_VT_EMPTY. Use it only
 * on variants the library filled (out slots and results), never on your own strings. */
EOLV_API void EOLV_CALL eolv_VariantClear(EOLV_VARIANT* v);

/* The DISPID of a method, its name matched ignoring letter case. Unknown name:
 * EOLV_DISP_E_UNKNOWNNAME with *dispid set to -1. */
EOLV_API int32_t EOLV_CALL eolv_GetIDsOfNames(void* obj, const char16_t* name, int32_t* dispid);

/* Calls the method with the DISPID. args[0..argCount) are the arguments; argNames is NULL
 * (all positional) or holds one name per argument, NULL for a positional one. Positional
 * arguments come first and fill the parameters in interface order; named ones fill the
 * parameter of that name (letter case ignored). Every parameter needs an argument, except
 * the retval parameter, which may be left out. Out parameters are written into their
 * argument slots (the slot's previous content is not freed: pass it empty) and are freed
 * with eolv_VariantClear. result (may be NULL) receives the retval parameter of zakodiraj
 * and odkodiraj, else EOLV_VT_EMPTY.
 * Arguments are converted to the parameter's type: a text parameter takes a number
 * (decimal) or a bool ("True"/"False"); a number parameter takes a decimal text or a bool
 * (-1/0); a bool parameter takes a number (non-zero is true) or a text read like the
 * boolean texts of the methods; EOLV_VT_EMPTY reads as "", 0 or false.
 * Codes: EOLV_DISP_E_MEMBERNOTFOUND (unknown DISPID), EOLV_DISP_E_BADPARAMCOUNT,
 * EOLV_DISP_E_NONAMEDARGS (unknown or repeated name, or a positional after a named one),
 * EOLV_DISP_E_TYPEMISMATCH, EOLV_DISP_E_EXCEPTION (the method failed). The error record
 * describes every failure. */
EOLV_API int32_t EOLV_CALL eolv_Invoke(void* obj, int32_t dispid, EOLV_VARIANT* args,
                                       uint32_t argCount, const char16_t* const* argNames,
                                       EOLV_VARIANT* result);

/* ---- Settings of the process (outside the interfaces) -------------------------------- */

/* Receives what a message box would show (UTF-16 text). NULL restores the default, which
 * writes the text to stderr. The handler runs on the calling thread, inside the call. */
typedef void(EOLV_CALL* eolv_MessageHandler)(const char16_t* text, void* context);
EOLV_API void EOLV_CALL eolv_SetMessageHandler(eolv_MessageHandler handler, void* context);

/* The 8-bit code page the library carries text in, by its iconv name ("windows-1250").
 * Unknown or multi-byte: EOLV_E_INVALIDARG, the current one stays. */
EOLV_API int32_t EOLV_CALL eolv_SetCodePage(const char16_t* name);

/* Overrides the production and the test service host ("host" or "host:port"); NULL keeps
 * the current value, the empty text restores the build's host. Takes effect when an
 * endpoint is next chosen (useSSL, useTest) and at once for the default endpoint. A text
 * that is not a host: EOLV_E_INVALIDARG and neither changes. */
EOLV_API int32_t EOLV_CALL eolv_SetServiceHosts(const char16_t* productionHost,
                                                const char16_t* testHost);

/* A PEM file of CA certificates trusted for HTTPS instead of the system's store; NULL or
 * empty restores the system's store. Verification stays on either way. A file that cannot
 * be read: EOLV_E_INVALIDARG and the current setting stays. */
EOLV_API int32_t EOLV_CALL eolv_SetCABundle(const char16_t* path);

/* Connect timeout, and the stall limit (a transfer that moves no octet for that long
 * fails), in seconds; 0 restores the built-in default. Negative: EOLV_E_INVALIDARG and
 * neither changes. Leaves the limit of a whole request as it is. */
EOLV_API int32_t EOLV_CALL eolv_SetTimeouts(int32_t connectSeconds, int32_t stallSeconds);

/* The same to the millisecond, in seconds with fractions (0.5), and the limit of a whole
 * request (0: none; a request that takes longer fails with EOLV_FAILURE_TIMEOUT). 0 for
 * connect or stall restores the default. Negative, not finite or beyond 24 days:
 * EOLV_E_INVALIDARG and nothing changes. */
EOLV_API int32_t EOLV_CALL eolv_SetTimeLimits(double connectSeconds, double stallSeconds,
                                              double totalSeconds);

/* Progress of the running request, reported on the calling thread. Totals are 0 while not
 * known; speeds are octets per second over sent plus received octets. The handler returns
 * 0 to go on, non-zero to cancel the transfer (the call then fails). NULL removes it. */
typedef struct EOLV_PROGRESS {
  uint64_t sent;
  uint64_t sendTotal;
  uint64_t received;
  uint64_t receiveTotal;
  double currentSpeed;
  double overallSpeed;
} EOLV_PROGRESS;
typedef int32_t(EOLV_CALL* eolv_ProgressHandler)(const EOLV_PROGRESS* progress, void* context);
EOLV_API void EOLV_CALL eolv_SetProgressHandler(eolv_ProgressHandler handler, void* context);

/* Each request and each answer as it goes and comes: the start line, the headers and the
 * body with its SOAP envelope (text is UTF-8, length octets, not NUL-terminated), and
 * notes of the HTTP layer (connecting, TLS). Attachments are shown by their length, and
 * the passwords of login, changePassword and isUserEDIEnabled and the session identifier
 * as "********", unless eolv_SetTraceOptions asks for them. The handler runs on the
 * calling thread, inside the call. NULL ends the trace. */
#define EOLV_TRACE_INFO 0
#define EOLV_TRACE_REQUEST 1
#define EOLV_TRACE_ANSWER 2
typedef void(EOLV_CALL* eolv_TraceHandler)(int32_t kind, const char* text, size_t length,
                                           void* context);
EOLV_API void EOLV_CALL eolv_SetTraceHandler(eolv_TraceHandler handler, void* context);

/* The same trace appended to a file, each line behind "* ", "> " or "< "; beside a
 * handler, which keeps getting it. NULL or empty ends it. A file that cannot be opened:
 * EOLV_E_INVALIDARG and the current trace stays. */
EOLV_API int32_t EOLV_CALL eolv_SetTraceFile(const char16_t* path);

/* What a trace shows beyond the default (flags may be combined; 0 is the default). */
#define EOLV_TRACE_SHOW_ATTACHMENTS 1 /* attachments' octets */
#define EOLV_TRACE_SHOW_SECRETS 2     /* passwords and the session identifier */
EOLV_API int32_t EOLV_CALL eolv_SetTraceOptions(int32_t flags);

/* ---- Localised texts ----------------------------------------------------------------- */

/* Languages, addressed by position from 1: 1 English, 2 Slovenian (active), 3 Serbian,
 * 4 Macedonian. */
#define EOLV_LANGUAGE_ACTIVE 0

/* A text of the library's translation tables. component is "TSOAPSendReceive" (the
 * transfer window; sections "captions", "fonts", "strings", "dialog captions",
 * "character sets") or "TData" (the message catalogue; section "strings"); section and
 * key as in the tables (letter case of component and section ignored, keys exact);
 * language a position or EOLV_LANGUAGE_ACTIVE. 0 with the text (possibly empty: the table
 * has no text for that language); EOLV_S_FALSE with NULL when there is no such row or
 * language; EOLV_E_POINTER when text is NULL. */
EOLV_API int32_t EOLV_CALL eolv_GetLocalisedText(const char16_t* component, const char16_t* section,
                                                 const char16_t* key, int32_t language,
                                                 char16_t** text);

#ifdef __cplusplus
}
#endif

#endif /* EOLVESTRASOAP_H */
