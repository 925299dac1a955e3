/*
 * Draws one self-overwriting status line on standard error during a transfer and turns Ctrl-C into
 * a cancelled transfer. The library calls OnProgress, which first looks at the flag set by the
 * signal handler and then, on a terminal, lets Draw format and write the line. BeginCall has to
 * precede each library call, because the quiet first second is measured from it. The flag is
 * shared by the whole process and is also read through Interrupted by code that waits for input.
 */
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "SignalCleanup.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// The type a signal handler may write safely. Nothing sets it back to 0, so after the first Ctrl-C
// later transfers are cancelled as well.
volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnInterrupt(int) {
  // SIGINT is blocked while its own handler runs, so the signal raised in EndBySignal takes effect
  // when this handler returns.
  if (interrupts != 0) EndBySignal(SIGINT);
  interrupts = 1;
}

std::string Caption(const char* key, Language language) {
  char16_t* text = nullptr;
  std::u16string wideKey;
  // Widening char by char is right for ASCII keys only.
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
    // write may take just a part of the text, so the loop goes on from there. On an error the rest
    // is dropped: a lost status line does not fail the call.
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Columns of UTF-8 text, one per character.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "Prenešeno:" is 11 bytes
  // but 10 columns.
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// "45% 0:12" while the size of the direction that moves is known; empty before.
std::string ShareAndTimeLeft(const EOLV_PROGRESS& p) {
  // The answer is measured once its size is known and some of it has come; until then the request
  // is.
  const bool receiving = p.receiveTotal > 0 && p.received > 0;
  const std::uint64_t done = receiving ? p.received : p.sent;
  const std::uint64_t total = receiving ? p.receiveTotal : p.sendTotal;
  if (total == 0 || done > total) return {};
  char text[48];
  // Rounded down, so 999 of 1000 shows 99% and 100% appears only at the end.
  const int percent = static_cast<int>(done * 100 / total);
  const double speed = p.currentSpeed > 0 ? p.currentSpeed : p.overallSpeed;
  if (speed <= 0 || done == total) {
    std::snprintf(text, sizeof text, "%d%%", percent);
    return text;
  }
  // Rounded to whole seconds: 400 of 1000 octets at 50 a second leaves 600 / 50 = 12, shown as
  // "40% 0:12".
  const auto left = static_cast<long long>(static_cast<double>(total - done) / speed + 0.5);
  if (left >= 3600) {
    // 3725 seconds are shown as 1:02:05.
    std::snprintf(text, sizeof text, "%d%% %lld:%02lld:%02lld", percent, left / 3600,
                  left / 60 % 60, left % 60);
  } else {
    std::snprintf(text, sizeof text, "%d%% %lld:%02lld", percent, left / 60, left % 60);
  }
  return text;
}

// Columns of the terminal on standard error, less one: writing the last column makes some
// terminals wrap, and the next redraw would then leave the old line behind.
std::size_t TerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
  if (const char* columns = std::getenv("COLUMNS")) {
    // Text that is no number gives 0 and falls through to the default; "80" gives 79.
    const long value = std::strtol(columns, nullptr, 10);
    if (value > 1 && value < 10000) return static_cast<std::size_t>(value - 1);
  }
  return 79;
}

}  // namespace

ProgressCaptions LoadCaptions(Language language) {
  // The order must follow the fields of ProgressCaptions: they are all strings, so a swapped pair
  // would still compile.
  return ProgressCaptions{Caption("lblSended1", language),   Caption("lblSended2", language),
                          Caption("lblSpeed1", language),    Caption("lblSpeed2", language),
                          Caption("lblSpeedAll1", language), Caption("lblSpeedAll2", language)};
}

Language LanguageFromLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=de gives
    // Slovenian even when LANG is en_US.
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale = value;
    if (locale.starts_with("en")) return Language::English;
    if (locale.starts_with("sr") || locale.starts_with("hr") || locale.starts_with("bs")) {
      return Language::Serbian;
    }
    return Language::Slovenian;
  }
  return Language::Slovenian;
}

std::string FormatProgressLine(const ProgressCaptions& captions, const EOLV_PROGRESS& progress,
                               std::size_t width) {
  // [Mb] and [kb/s] are megabits and kilobits per second.
  const double megabits = static_cast<double>(progress.sent + progress.received) * 8 / 1e6;
  const struct {
    const std::string& caption;
    const char* format;
    double value;
    const std::string& unit;
  } fields[] = {
      {captions.transferred, "%.2f", megabits, captions.transferredUnit},
      {captions.speed, "%.1f", progress.currentSpeed * 8 / 1000, captions.speedUnit},
      {captions.overall, "%.1f", progress.overallSpeed * 8 / 1000, captions.overallUnit},
  };
  std::vector<std::string> pieces;
  if (std::string share = ShareAndTimeLeft(progress); !share.empty()) pieces.push_back(share);
  for (const auto& field : fields) {
    char number[32];
    std::snprintf(number, sizeof number, field.format, field.value);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on long + chains.
    std::string piece;
    piece.append(field.caption).append(" ").append(number).append(" ").append(field.unit);
    pieces.push_back(std::move(piece));
  }
  std::string line;
  for (const std::string& piece : pieces) {
    // Two columns for the gap between pieces: "45% 0:12" and "Prenešeno: 1.25 [Mb]" need 8 + 2 +
    // 20 = 30.
    const std::size_t needed = Columns(line) + (line.empty() ? 0 : 2) + Columns(piece);
    // Stops at the first piece that does not fit, even if a later one would; the line is empty
    // when the first is too wide.
    if (needed > width) break;
    if (!line.empty()) line.append("  ");
    line.append(piece);
  }
  return line;
}

// Until this has run, Interrupted stays false and Ctrl-C keeps the action it had.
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

// The handler holds a pointer to this object, so it is taken out before the object goes; the line
// is cleared after that, when no callback can draw it again.
TransferMonitor::~TransferMonitor() {
  eolv_SetProgressHandler(nullptr, nullptr);
  ClearLine();
}

void TransferMonitor::BeginCall() {
  callStart_ = std::chrono::steady_clock::now();
  // Back to the clock's epoch, so that a draw during the previous call does not hold up the first
  // one of this call.
  lastDraw_ = {};
}

void TransferMonitor::EndCall() {
  ClearLine();
}

void TransferMonitor::ClearLine() {
  // drawn_ is set only by Draw, which runs only on a terminal, so no escape sequence gets into
  // redirected output.
  if (!drawn_) return;
  WriteToTerminal("\r\033[K");
  drawn_ = false;
}

std::int32_t TransferMonitor::OnProgress(const EOLV_PROGRESS* progress, void* context) {
  // Tested before the terminal, so that cancelling works with redirected output too; a nonzero
  // return cancels the transfer.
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
  // The line ends without a newline, so the next "\r" overwrites it; "\033[K" wipes what a longer
  // earlier line left to the right.
  text.append(FormatProgressLine(captions_, progress, TerminalWidth())).append("\033[K");
  WriteToTerminal(text);
  drawn_ = true;
}

}  // namespace eolvestra::cli
