#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "eOlvestraSOAP/eOlvestraSOAP.h"

// The transfer display on a terminal and Ctrl-C: the first interrupt cancels the running
// transfer (the call then fails and the run stops), a second one ends the process at once.
namespace eolvestra::cli {

// Languages of the transfer window's table, by position.
enum class Language : std::int32_t { English = 1, Slovenian = 2, Serbian = 3 };

struct ProgressCaptions {
  std::string transferred, transferredUnit;  // "Prenešeno:" "[Mb]"
  std::string speed, speedUnit;              // "Hitrost prenosa:" "[kb/s]"
  std::string overall, overallUnit;          // "Skupna hitrost:" "[kb/s]"
};

// The transfer window's captions from the library's translation table.
ProgressCaptions LoadCaptions(Language language);

// The language of the user's locale (LC_ALL, LC_MESSAGES, LANG): sl, sr (and hr, bs) or en;
// Slovenian, the design language, for any other.
Language LanguageFromLocale();

// "45% 0:12  Prenešeno: 1.25 [Mb]  Hitrost prenosa: 310.4 [kb/s]  Skupna hitrost: 295.0
// [kb/s]": the share done and the time left while the size of the running direction is
// known, then octets sent and received in megabits and speeds in kilobits per second, as
// the units say. At most `width` columns: the fields at the end go first.
std::string FormatProgressLine(const ProgressCaptions& captions, const EOLV_PROGRESS& progress,
                               std::size_t width = 1000);

// Ctrl-C then only sets a flag: the progress handler cancels the transfer with it, and a
// wait for standard input ends on it.
void InstallInterruptHandler();
bool Interrupted();

class TransferMonitor {
 public:
  // `terminal`: whether standard error is a terminal; nothing is drawn when it is not.
  TransferMonitor(ProgressCaptions captions, bool terminal);
  ~TransferMonitor();
  TransferMonitor(const TransferMonitor&) = delete;
  TransferMonitor& operator=(const TransferMonitor&) = delete;

  // Around each library call: the display starts only once a call has run for a second.
  void BeginCall();
  void EndCall();
  // Removes a drawn line, so that a message of the library stands on a clean line.
  void ClearLine();

 private:
  static std::int32_t OnProgress(const EOLV_PROGRESS* progress, void* context);
  void Draw(const EOLV_PROGRESS& progress);

  ProgressCaptions captions_;
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point callStart_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace eolvestra::cli
