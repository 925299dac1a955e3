// The trace of the exchanges with the service: to a host's handler or to a file.
#include <memory>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "service/USOAPFunctions.h"
#include "surface/Boundary.h"
#include "surface/Trace.h"

namespace eolvestra {

void SetTraceFile(const std::filesystem::path& path) {
  if (path.empty()) {
    SetTraceFileWriter({});
    return;
  }
  // Owner-only when made: a trace may show secrets when asked to.
  auto file = std::make_shared<AppendFile>(path);
  if (!*file)
    throw EFileError("Cannot open trace file \"" + ansi::Utf16ToUtf8(path.u16string()) + "\"");
  SetTraceFileWriter([file](TraceKind kind, std::string_view text) {
    // Unbuffered: a crash later must not lose what went before it.
    file->Append(FormatTraceRecord(kind, text));
  });
}

}  // namespace eolvestra

extern "C" {

void EOLV_CALL eolv_SetTraceHandler(eolv_TraceHandler handler, void* context) {
  using namespace eolvestra;
  if (handler == nullptr) {
    SetTraceHandler({});
    return;
  }
  SetTraceHandler([handler, context](TraceKind kind, std::string_view text) {
    handler(static_cast<int32_t>(kind), text.data(), text.size(), context);
  });
}

int32_t EOLV_CALL eolv_SetTraceFile(const char16_t* path) {
  using namespace eolvestra;
  ClearErrorRecord();
  return Guarded(nullptr, EOLV_E_INVALIDARG,
                 [&] { SetTraceFile(std::filesystem::path(FromC(path))); });
}

int32_t EOLV_CALL eolv_SetTraceOptions(int32_t flags) {
  using namespace eolvestra;
  ClearErrorRecord();
  constexpr int32_t kKnown = EOLV_TRACE_SHOW_ATTACHMENTS | EOLV_TRACE_SHOW_SECRETS;
  if ((flags & ~kKnown) != 0) {
    return Fail(EOLV_E_INVALIDARG, nullptr,
                "Unknown trace option flags " + std::to_string(flags & ~kKnown),
                FailureCategory::Input);
  }
  SetTraceOptions(TraceOptions{(flags & EOLV_TRACE_SHOW_ATTACHMENTS) != 0,
                               (flags & EOLV_TRACE_SHOW_SECRETS) != 0});
  return EOLV_S_OK;
}

}  // extern "C"
