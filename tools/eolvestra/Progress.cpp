#include "Progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "Text.h"

namespace eolvestra::cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnInterrupt(int) {
  if (interrupts != 0) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
  interrupts = 1;
}

std::string Caption(const char* key, Language language) {
  char16_t* text = nullptr;
  std::u16string wideKey;
  for (const char* c = key; *c != '\0'; ++c) wideKey += static_cast<char16_t>(*c);
  if (eolv_GetLocalisedText(u"TSOAPSendReceive", u"captions", wideKey.c_str(),
                            static_cast<std::int32_t>(language), &text) != EOLV_S_OK) {
    return {};
  }
  return TakeLibraryString(text);
}

// The terminal is written with write(2): it is also called between two library messages,
// and must not wait behind buffered standard output.
void WriteToTerminal(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ProgressCaptions LoadCaptions(Language language) {
  return ProgressCaptions{Caption("lblSended1", language),   Caption("lblSended2", language),
                          Caption("lblSpeed1", language),    Caption("lblSpeed2", language),
                          Caption("lblSpeedAll1", language), Caption("lblSpeedAll2", language)};
}

std::string FormatProgressLine(const ProgressCaptions& captions, const EOLV_PROGRESS& progress) {
  const double megabytes =
      static_cast<double>(progress.sent + progress.received) / (1024.0 * 1024.0);
  const struct {
    const std::string& caption;
    const char* format;
    double value;
    const std::string& unit;
  } fields[] = {
      {captions.transferred, "%.2f", megabytes, captions.transferredUnit},
      {captions.speed, "%.1f", progress.currentSpeed / 1024.0, captions.speedUnit},
      {captions.overall, "%.1f", progress.overallSpeed / 1024.0, captions.overallUnit},
  };
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on long + chains.
  std::string line;
  for (const auto& field : fields) {
    char number[32];
    std::snprintf(number, sizeof number, field.format, field.value);
    if (!line.empty()) line.append("  ");
    line.append(field.caption).append(" ").append(number).append(" ").append(field.unit);
  }
  return line;
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read of standard input ends on Ctrl-C
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
  return interrupts > 0;
}

TransferMonitor::TransferMonitor(ProgressCaptions captions, bool terminal)
    : captions_(std::move(captions)), terminal_(terminal) {
  // Installed also without a terminal: the handler is what lets Ctrl-C cancel a transfer.
  eolv_SetProgressHandler(&TransferMonitor::OnProgress, this);
}

TransferMonitor::~TransferMonitor() {
  eolv_SetProgressHandler(nullptr, nullptr);
  ClearLine();
}

void TransferMonitor::BeginCall() {
  callStart_ = std::chrono::steady_clock::now();
  lastDraw_ = {};
}

void TransferMonitor::EndCall() {
  ClearLine();
}

void TransferMonitor::ClearLine() {
  if (!drawn_) return;
  WriteToTerminal("\r\033[K");
  drawn_ = false;
}

std::int32_t TransferMonitor::OnProgress(const EOLV_PROGRESS* progress, void* context) {
  if (Interrupted()) return 1;
  auto* self = static_cast<TransferMonitor*>(context);
  if (self->terminal_ && progress != nullptr) self->Draw(*progress);
  return 0;
}

void TransferMonitor::Draw(const EOLV_PROGRESS& progress) {
  const auto now = std::chrono::steady_clock::now();
  if (now - callStart_ < kQuietStart || now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  std::string text = "\r";
  text.append(FormatProgressLine(captions_, progress)).append("\033[K");
  WriteToTerminal(text);
  drawn_ = true;
}

}  // namespace eolvestra::cli
