#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Where the files a writer stages go, and what their names carry so that one left behind
// says whose it was: the names in FileStaging.cpp, the system's side in FileStagingPosix.cpp
// and FileStagingWin32.cpp.
namespace eolvestra {

// A fresh name in `folder` for a temporary file standing in for `target`: hidden, named
// after it, and carrying `writer` (the writing process's tag, StagingTag) so that one left
// behind says whose it was and whether that writer has ended.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& folder,
                                       const std::filesystem::path& target,
                                       std::string_view writer);
// Removes from `folder` the temporary files of `target` whose writers have ended.
void RemoveLeftovers(const std::filesystem::path& folder, const std::filesystem::path& target);

// Where an in-place write keeps the whole new content of `target` until the target is whole:
// "<name>.eolvestra-new" beside it, or, staged in the user's private folder (`beside`
// false), a name there that also tells the target's folder apart.
std::filesystem::path RecoveryNameFor(const std::filesystem::path& folder,
                                      const std::filesystem::path& target, bool beside);

// This process's tag: enough for a later process to tell whether it is still running.
const std::string& StagingTag();
// True only when the process that wrote `tag` has certainly ended.
bool StagingTagEnded(std::string_view tag);
// The user's own folder for staging what cannot be staged beside its target, created
// owner-only on first use; empty with `error` set when there is none.
std::filesystem::path PrivateStagingFolder(std::error_code& error);

}  // namespace eolvestra
