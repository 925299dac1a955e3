#pragma once
#include <functional>
#include <string_view>

#include "platform/base/TextEncoding.h"

namespace eolvestra {

// What a modal message box would show.
using MessageHandler = std::function<void(Utf8StringView text)>;

void ShowMessage(Utf8StringView text);

// Installs a process-wide handler; an empty handler restores the default, the platform's
// own way of showing a message (below). Returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

// The default: on Linux the text and a newline go to stderr; on Windows a modal message box
// shows it, as hosts expect, unless the message target setting says otherwise.
void ShowSystemMessage(std::string_view utf8);

#if defined(_WIN32)
// Where the default handler puts messages, first read from EOLVESTRA_MESSAGES when the
// library loads, for services and tests that have no one to click a box away: "box" (or
// empty, the default), "stderr", "none", or the path of a file each message is appended to
// as a line of UTF-8.
void SetMessageTarget(std::string_view utf8Target);
#endif

}  // namespace eolvestra
