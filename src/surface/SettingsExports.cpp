// Process-wide settings outside the interfaces, and the localised texts.
#include <cmath>

#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/Messages.h"
#include "service/USOAPFunctions.h"
#include "support/UData.h"
#include "surface/Boundary.h"

namespace eolvestra {
namespace {

// Host text arrives as UTF-16 behind a C pointer; FromC wraps it and the result is turned into
// UTF-8, the form the setters below are given.
Utf8String Utf8(const char16_t* text) {
  return ansi::Utf16ToUtf8(FromC(text));
}

// A setting that is refused names what was wrong; the library itself is the source.
template <class Body>
std::int32_t Setting(Body&& body) noexcept {
  const HostFloatingPoint floatingPoint;
  ClearErrorRecord();
  try {
    body();
    return EOLV_S_OK;
  } catch (const Error&) {
    return FailWithCurrentException(EOLV_E_INVALIDARG, nullptr);
  } catch (...) {
    return FailWithCurrentException(EOLV_E_UNEXPECTED, nullptr);
  }
}

}  // namespace
}  // namespace eolvestra

extern "C" {

void EOLV_CALL eolv_SetMessageHandler(eolv_MessageHandler handler, void* context) {
  using namespace eolvestra;
  if (handler == nullptr) {
    SetMessageHandler({});
    return;
  }
  SetMessageHandler([handler, context](std::string_view utf8) {
    const std::u16string text = ansi::Utf8ToUtf16(utf8);
    handler(text.c_str(), context);
  });
}

int32_t EOLV_CALL eolv_SetCodePage(const char16_t* name) {
  return eolvestra::Setting([&] { eolvestra::ansi::SetCodePage(eolvestra::Utf8(name)); });
}

int32_t EOLV_CALL eolv_SetServiceHosts(const char16_t* productionHost, const char16_t* testHost) {
  using namespace eolvestra;
  return Setting([&] {
    SetServiceHosts(productionHost == nullptr ? ProductionHost() : Utf8(productionHost),
                    testHost == nullptr ? TestHost() : Utf8(testHost));
  });
}

int32_t EOLV_CALL eolv_SetCABundle(const char16_t* path) {
  return eolvestra::Setting([&] { eolvestra::SetCaBundle(eolvestra::Utf8(path)); });
}

int32_t EOLV_CALL eolv_SetTimeouts(int32_t connectSeconds, int32_t stallSeconds) {
  using namespace eolvestra;
  return Setting([&] {
    if (connectSeconds < 0 || stallSeconds < 0) {
      throw EConvertError("Timeouts must not be negative (connect " +
                          std::to_string(connectSeconds) + ", stall " +
                          std::to_string(stallSeconds) + ")");
    }
    SetConnectTimeout(connectSeconds);
    SetStallTimeout(stallSeconds);
  });
}

int32_t EOLV_CALL eolv_SetTimeLimits(double connectSeconds, double stallSeconds,
                                     double totalSeconds) {
  using namespace eolvestra;
  return Setting([&] {
    const auto ms = [](double seconds, const char* what) {
      // 24 days: a millisecond count curl takes as a long everywhere
      constexpr double kMaximum = 24.0 * 24 * 3600;
      if (!(seconds >= 0 && seconds <= kMaximum)) {
        throw EConvertError(std::string("The ") + what + " time limit must be from 0 to " +
                            std::to_string(static_cast<long>(kMaximum)) + " seconds");
      }
      return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    };
    SetTimeLimits(ms(connectSeconds, "connect"), ms(stallSeconds, "stall"),
                  ms(totalSeconds, "total"));
  });
}

void EOLV_CALL eolv_SetProgressHandler(eolv_ProgressHandler handler, void* context) {
  using namespace eolvestra;
  if (handler == nullptr) {
    SetProgressHandler({});
    return;
  }
  SetProgressHandler([handler, context](const TransferProgress& progress) {
    const EOLV_PROGRESS report = {progress.sent,         progress.sendTotal,
                                  progress.received,     progress.receiveTotal,
                                  progress.currentSpeed, progress.overallSpeed};
    return handler(&report, context) == 0;
  });
}

int32_t EOLV_CALL eolv_GetLocalisedText(const char16_t* component, const char16_t* section,
                                        const char16_t* key, int32_t language, char16_t** text) {
  using namespace eolvestra;
  ClearErrorRecord();
  if (text == nullptr) {
    return Fail(EOLV_E_POINTER, nullptr, "The output pointer is NULL", FailureCategory::Input);
  }
  *text = nullptr;
  bool found = false;
  const std::int32_t code = Guarded(nullptr, EOLV_E_UNEXPECTED, [&] {
    const std::optional<std::string_view> row =
        TranslatedText(Utf8(component), Utf8(section), Utf8(key), language);
    if (row) {
      *text = NewCString(ansi::Utf8ToUtf16(*row));
      found = true;
    }
  });
  if (code != EOLV_S_OK) {
    return code;
  }
  return found ? EOLV_S_OK : EOLV_S_FALSE;
}

}  // extern "C"
