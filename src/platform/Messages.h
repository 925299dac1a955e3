#pragma once
#include <functional>
#include <string_view>

#include "platform/TextEncoding.h"

namespace eolvestra {

// What a modal message box would show.
using MessageHandler = std::function<void(Utf8StringView text)>;

void ShowMessage(Utf8StringView text);

// Installs a process-wide handler; an empty handler restores the default, which writes the
// text and a newline to stderr. Returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace eolvestra
