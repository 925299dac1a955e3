#pragma once
#include <filesystem>

// The CLI's own temporary files (documents piped in or out) removed also when a signal ends
// the program, so that no copy of a document outlives it in the temporary folder.
namespace eolvestra::cli {

// Keeps `file` to be removed if SIGTERM or SIGHUP ends the program before Forget; the
// first call catches those signals, unless they are ignored (nohup and the like stay so).
void RemoveOnSignal(const std::filesystem::path& file);
void ForgetOnSignal(const std::filesystem::path& file);

// Removes every file kept and raises `signal` again with its default action, which ends
// the program once the calling handler returns; async-signal-safe, for the CLI's handlers.
void EndBySignal(int signal);

}  // namespace eolvestra::cli
