#pragma once
#include <filesystem>

// The trace written to a file, for hosts that cannot install a handler (a script on
// Windows names the file in a setting read at load).
namespace eolvestra {

// Appends every later exchange to `path` (beside a host's handler); an empty path ends it. Throws
// EFileError when the file cannot be opened (the current trace then stays).
void SetTraceFile(const std::filesystem::path& path);

}  // namespace eolvestra
