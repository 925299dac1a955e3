/*
 * Keeps the one process-wide state object behind its recursive mutex, created at first use and
 * reached through Locked.
 */
#include "service/LibraryState.h"

#include "platform/os/SecureZero.h"

#include "BuildSettings.h"
#include "platform/os/AnsiText.h"
#include "service/UParseSOAPAtt.h"

namespace eolvestra {
namespace {

struct Shared {
  std::recursive_mutex mutex;
  LibraryStateValues values;
};

Shared& Instance() {
  static Shared shared;
  return shared;
}

}  // namespace

LibraryState::Locked::Locked() : lock_(Instance().mutex), values_(&Instance().values) {}

void LibraryState::Reset() {
  LibraryStateValues fresh;
  {
    // Only the swap runs under this lock; the old values, the transport among them, are destroyed
    // when Reset returns.
    Locked state;
    std::swap(*state, fresh);
  }
  ClearSecret(fresh.sessionGuid);
  ansi::SetCodePage(settings::kDefaultCodePage);
}

}  // namespace eolvestra
