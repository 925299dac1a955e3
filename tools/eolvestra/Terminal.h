#pragma once
#include <optional>
#include <string>

// A line typed at the controlling terminal with echo off, asked for as ssh and sudo ask:
// prompt and answer go through /dev/tty, whatever standard input and error are.
namespace eolvestra::cli {

// Empty optional when the process has no controlling terminal. Echo comes back on every way
// out, signals included: a signal that would end or stop the process does so with echo
// restored, and after a stop the prompt is shown again. Ctrl-C raises Interrupt; a terminal
// closed before the line ended raises UsageError.
std::optional<std::string> AskWithoutEcho(const std::string& prompt);

}  // namespace eolvestra::cli
