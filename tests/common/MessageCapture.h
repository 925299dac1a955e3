#pragma once
#include <string>
#include <vector>

#include "platform/os/Messages.h"

namespace eolvestra::test {

// Collects what would have been shown in message boxes while it lives.
class MessageCapture {
 public:
  MessageCapture() {
    previous_ = SetMessageHandler([this](std::string_view text) { messages.emplace_back(text); });
  }
  ~MessageCapture() { SetMessageHandler(std::move(previous_)); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<std::string> messages;

 private:
  MessageHandler previous_;
};

}  // namespace eolvestra::test
