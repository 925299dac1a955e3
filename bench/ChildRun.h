#pragma once
// Child processes of the benchmarks that time their own call, and the Windows builds under
// Wine that bench/run.sh prepares for them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace eolvestra::bench {

// What a child reports of its one call.
struct ChildFigures {
  std::uint64_t before = 0;
  std::uint64_t peak = 0;
  double seconds = 0;
  double Growth() const { return peak > before ? static_cast<double>(peak - before) : 0.0; }
};

// How a child that was waited for ended, when not as it should: empty for exit status 0.
inline std::string Ending(int status) {
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "stopped";
  const int code = WEXITSTATUS(status);
  return code == 0 ? std::string() : "ended with exit status " + std::to_string(code);
}

// Runs `args` (the program first) and takes what it prints; false with `error` set when it
// could not run or did not end with exit status 0.
inline bool RunOutput(const std::vector<std::string>& args, std::string& out,
                      std::string& error) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out.clear();
  char buffer[256];
  for (ssize_t got; rc == 0 && (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  const std::string how = rc != 0 ? "could not start: " + std::string(std::strerror(rc))
                          : ::waitpid(pid, &status, 0) != pid ? "was lost"
                                                              : Ending(status);
  if (!how.empty()) error = "the process for " + args.at(args.size() - 2) + " " + how;
  return how.empty();
}

// Runs `args` and reads the figures it prints: "BEFORE PEAK SECONDS".
inline bool RunFigures(const std::vector<std::string>& args, ChildFigures& figures,
                       std::string& error) {
  std::string out;
  if (!RunOutput(args, out, error)) return false;
  if (std::sscanf(out.c_str(), "%lu %lu %lf", &figures.before, &figures.peak, &figures.seconds) !=
      3) {
    error = "the process for " + args.at(args.size() - 2) + " printed \"" + out.substr(0, 80) +
            "\"";
    return false;
  }
  return true;
}

// A Linux path as Wine's drive Z: names it.
inline std::string WinePath(const std::filesystem::path& path) {
  std::string out = "Z:" + std::filesystem::absolute(path).string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// What a Wine figure says when this run has no Windows build or no Wine (bench/report.py
// then fails nothing).
constexpr const char* kNoWine = "no Windows DLL under Wine in this run (Wine or MinGW missing)";

// One Windows build under Wine: bench/run.sh names its build folder in EOLV_BENCH_WINE_X86
// or EOLV_BENCH_WINE_X64 and has made the Wine prefix inside it.
struct WineBuild {
  std::string loader, prefix, folder;
};

inline bool FindWineBuild(const std::string& arch, WineBuild& build) {
  const char* folder = std::getenv(("EOLV_BENCH_WINE_" + arch).c_str());
  if (!folder || !*folder) return false;
  build.folder = folder;
  build.prefix = build.folder + "/bench/wine-prefix";
  build.loader = arch == "X86" ? "/usr/lib/wine/wine" : "/usr/lib/wine/wine64";
  return true;
}

}  // namespace eolvestra::bench
