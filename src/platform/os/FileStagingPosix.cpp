#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/FileStaging.h"
#include "platform/os/PosixFile.h"

// Where temporary files go and what their names carry: the process id with the boot and the
// process's start time, so that a later writer can prove that a leftover's writer has ended
// (a process id alone is reused).
namespace eolvestra {
namespace {

std::string FirstLine(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The current boot, short: a process of an earlier boot has ended.
std::string BootTag() {
  std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
  std::erase(boot, '-');
  return boot.substr(0, 12);
}

// Field 22 of /proc/<pid>/stat: the start time after boot, in clock ticks; empty when there
// is no such process (or no /proc).
std::string StartTimeOf(const std::string& pid) {
  const std::string stat = FirstLine(("/proc/" + pid + "/stat").c_str());
  const std::size_t end = stat.rfind(')');  // the command name may hold blanks
  if (end == std::string::npos) return {};
  std::istringstream fields(stat.substr(end + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return field;
}

bool OwnPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

const std::string& StagingTag() {
  // Made again in a child after fork: the parent's tag would make its files look alive.
  static thread_local pid_t taggedPid = 0;
  static thread_local std::string tag;
  if (const pid_t pid = ::getpid(); pid != taggedPid) {
    const std::string boot = BootTag();
    const std::string start = StartTimeOf("self");
    tag = boot.empty() || start.empty() ? std::to_string(pid)
                                        : std::to_string(pid) + "-" + boot + "-" + start;
    taggedPid = pid;
  }
  return tag;
}

bool StagingTagEnded(std::string_view tag) {
  const std::size_t first = tag.find('-');
  const std::size_t second = tag.find('-', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  const std::string pid(tag.substr(0, first));
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string_view boot = tag.substr(first + 1, second - first - 1);
  const std::string_view start = tag.substr(second + 1);
  const std::string thisBoot = BootTag();
  if (thisBoot.empty()) return false;
  if (boot != thisBoot) return true;
  const std::string now = StartTimeOf(pid);
  if (!now.empty()) return now != start;
  // No such entry: ended, provided /proc is there to ask at all.
  return !StartTimeOf("self").empty();
}

// `folder`, made owner-only where missing (its parents too, as the base folders of a
// user's own files are); an error unless it is the user's own and open to nobody else.
std::error_code MakePrivate(const std::filesystem::path& folder) {
  if (OwnPrivateFolder(folder)) return {};
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::error_code(errno, std::generic_category());
    }
  }
  return OwnPrivateFolder(folder) ? std::error_code()
                                  : std::make_error_code(std::errc::permission_denied);
}

// The user's state folder ($XDG_STATE_HOME, else ~/.local/state), kept across restarts as a
// copy of a user's content should be; else the user's run-time folder; else a folder of the
// user's own under /tmp, never /tmp itself.
std::filesystem::path PrivateStagingFolder(std::error_code& error) {
  std::vector<std::filesystem::path> candidates;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    candidates.push_back(std::filesystem::path(xdg) / "eOlvestraSOAP");
  } else if (const std::filesystem::path home = HomeFolder(); !home.empty()) {
    candidates.push_back(home / ".local" / "state" / "eOlvestraSOAP");
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') {
    candidates.push_back(std::filesystem::path(run) / "eOlvestraSOAP");
  }
  candidates.push_back("/tmp/eOlvestraSOAP-" + std::to_string(::geteuid()));
  for (const std::filesystem::path& folder : candidates) {
    error = MakePrivate(folder);
    if (!error) return folder;
  }
  return {};
}

namespace posix {

mode_t ProcessUmask() {
  static const mode_t mask = [] {
    // Read, not set: umask() would change it for every thread while it is being read.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

}  // namespace posix
}  // namespace eolvestra
