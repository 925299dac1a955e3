#include "SignalCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>

namespace eolvestra::cli {
namespace {

// Fixed room, written before a slot is marked used: a handler reads it without locks or
// allocation. A call has at most a few "-" arguments.
struct Slot {
  char path[4096];
  volatile std::sig_atomic_t used;
};
std::array<Slot, 8> slots{};

extern "C" void OnEndingSignal(int signal) {
  EndBySignal(signal);
}

void CatchEndingSignals() {
  static bool done = false;
  if (std::exchange(done, true)) return;
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_DFL) continue;  // ignored, or someone else's
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void RemoveOnSignal(const std::filesystem::path& file) {
  const std::string& text = file.native();
  for (Slot& slot : slots) {
    if (slot.used || text.size() >= sizeof slot.path) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.used = 1;
    CatchEndingSignals();
    return;
  }
}

void ForgetOnSignal(const std::filesystem::path& file) {
  for (Slot& slot : slots) {
    if (slot.used && file.native() == slot.path) slot.used = 0;
  }
}

void EndBySignal(int signal) {
  for (Slot& slot : slots) {
    if (slot.used) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace eolvestra::cli
