// What a host asks when something goes wrong: the kind of the latest failure and the
// versions of everything the library is built from.
#include "BuildSettings.h"
#include "Revision.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/Failure.h"
#include "platform/base/LibraryVersions.h"
#include "platform/os/AnsiText.h"
#include "surface/Boundary.h"

namespace eolvestra {
namespace {

// Owns the texts that the version report points at.
struct VersionTexts {
  std::string curl = CurlVersion();
  std::string tls = CurlTlsVersion();
  std::string xml = XmlLibraryVersion();
  std::string zip = ZipLibraryVersion();
  EOLV_VERSION_INFO info{settings::kVersion,
                         settings::kSourceRevision,
                         curl.c_str(),
                         tls.c_str(),
                         xml.c_str(),
                         zip.c_str(),
                         settings::kProductionHost,
                         settings::kTestHost,
                         settings::kServiceNamespace};
};

}  // namespace
}  // namespace eolvestra

extern "C" {

int32_t EOLV_CALL eolv_GetFailureDetail(int32_t* category, int32_t* httpStatus,
                                        char16_t** faultCode, char16_t** cause) {
  using namespace eolvestra;
  if (category != nullptr) *category = EOLV_FAILURE_NONE;
  if (httpStatus != nullptr) *httpStatus = 0;
  if (faultCode != nullptr) *faultCode = nullptr;
  if (cause != nullptr) *cause = nullptr;
  const std::optional<FailureDetail> detail = LastFailure();
  if (!detail) return EOLV_S_FALSE;
  try {
    char16_t* code =
        faultCode != nullptr ? NewCString(ansi::Utf8ToUtf16(detail->faultCode)) : nullptr;
    char16_t* reason = nullptr;
    try {
      if (cause != nullptr) reason = NewCString(ansi::Utf8ToUtf16(detail->cause));
    } catch (...) {
      FreeCString(code);
      throw;
    }
    if (faultCode != nullptr) *faultCode = code;
    if (cause != nullptr) *cause = reason;
  } catch (...) {
    // Out of memory: the kind and the status still tell the host what happened.
  }
  if (category != nullptr) *category = static_cast<int32_t>(detail->category);
  if (httpStatus != nullptr) *httpStatus = detail->httpStatus;
  return EOLV_S_OK;
}

const char* EOLV_CALL eolv_FailureCategoryName(int32_t category) {
  static constexpr const char* kNames[] = {
      "none",       "connect",        "tls",  "timeout", "cancelled", "http-status",
      "soap-fault", "invalid-answer", "file", "input",   "other",     "unknown-host"};
  static_assert(std::size(kNames) ==
                static_cast<std::size_t>(eolvestra::FailureCategory::UnknownHost) + 1);
  if (category < 0 || category >= static_cast<int32_t>(std::size(kNames))) return nullptr;
  return kNames[category];
}

const EOLV_VERSION_INFO* EOLV_CALL eolv_GetVersionInfo(void) {
  static const eolvestra::VersionTexts texts;
  return &texts.info;
}

}  // extern "C"
