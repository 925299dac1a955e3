#pragma once
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <array>
#include <cstdint>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/TempDir.h"
#include "pack/UZipUtils.h"

namespace eolvestra::test {

struct CommandResult {
  int status = -1;
  std::string output;
};

// The checks with python3 and unzip run where those are: on Linux, not under Wine.
#if defined(_WIN32)
#define EOLV_NEEDS_LINUX_TOOLS() GTEST_SKIP() << "needs python3 and unzip of the Linux side"
inline CommandResult RunCommand(const std::string&) {
  return {-1,
          "RunCommand: python3 and unzip run on the Linux side only; use EOLV_NEEDS_LINUX_TOOLS"};
}
#else
#define EOLV_NEEDS_LINUX_TOOLS() static_cast<void>(0)

// Runs a shell command and collects what it writes to stdout and stderr.
inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  struct Closer {
    void operator()(FILE* f) const { pclose(f); }
  };
  FILE* raw = popen((command + " 2>&1").c_str(), "r");
  if (!raw) return result;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), raw)) > 0)
    result.output.append(buffer.data(), n);
  int status = pclose(raw);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
#endif

inline std::string PackData(const std::string& name) {
  return std::string(EOLV_TEST_DATA) + "/pack/" + name;
}

inline std::string StreamOfFile(const std::string& path) {
  return ReadFile(path);
}

inline void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Rewrites the uncompressed size that both the local header and the central directory
// declare for the first entry.
inline void PatchFirstDeclaredSize(std::string& zip, uint32_t size) {
  size_t local = zip.find("PK\x03\x04");
  size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  Put32(zip, local + 22, size);
  Put32(zip, central + 24, size);
}

// Rewrites the compression method that both headers declare for the first entry.
inline void PatchFirstMethod(std::string& zip, uint16_t method) {
  size_t local = zip.find("PK\x03\x04");
  size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  for (size_t at : {local + 8, central + 10}) {
    zip[at] = static_cast<char>(method & 0xFF);
    zip[at + 1] = static_cast<char>(method >> 8);
  }
}

// A zip of the given entries, in order, written entry by entry by the pack archive.
inline std::string PackWith(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  bool first = true;
  for (const auto& [name, content] : entries) {
    TQuvZip zip;
    zip.OpenArchive(archive, first);
    zip.AddEntry(name, content);
    zip.CloseArchive();
    first = false;
  }
  return archive;
}

}  // namespace eolvestra::test
