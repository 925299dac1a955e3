/*
 * Passes a message to the installed handler, or to ShowSystemMessage when none is set; both
 * functions share one mutex-guarded slot.
 */
#include "platform/os/Messages.h"

#include <mutex>

namespace eolvestra {
namespace {

struct HandlerSlot {
  std::mutex mutex;
  MessageHandler handler;
};

HandlerSlot& Slot() {
  static HandlerSlot slot;
  return slot;
}

}  // namespace

void ShowMessage(Utf8StringView utf8) {
  MessageHandler handler;
  {
    // The handler is copied under the lock and called outside it, so it may itself call
    // SetMessageHandler without deadlock.
    std::lock_guard lock(Slot().mutex);
    handler = Slot().handler;
  }
  if (handler) {
    handler(utf8);
  } else {
    ShowSystemMessage(utf8);
  }
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard lock(Slot().mutex);
  MessageHandler previous = std::move(Slot().handler);
  Slot().handler = std::move(handler);
  return previous;
}

}  // namespace eolvestra
