#pragma once
#include <functional>
#include <string_view>

namespace eolvestra {

// What a modal message box would show. The handler receives UTF-8 text.
using MessageHandler = std::function<void(std::string_view utf8)>;

void ShowMessage(std::string_view utf8);

// Installs a process-wide handler; an empty handler restores the default, which writes the
// text and a newline to stderr. Returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace eolvestra
