#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and writes for the automation objects. Failures raise EFileError with
// the texts the host expects: "Cannot open file "%s". %s" and "Cannot create file "%s". %s".
namespace eolvestra {

std::string ReadWholeFile(const std::filesystem::path& file);

// Writes into a new file beside the target and renames it over the target only once every
// octet is on disk, so a failure never truncates or replaces an existing file.
void ReplaceFileContent(const std::filesystem::path& file, std::string_view octets);

}  // namespace eolvestra
