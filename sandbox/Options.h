#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "Seed.h"

namespace eolvestra::sandbox {

struct Options {
  std::string host;
  int port = 0;
  std::string db = ":memory:";
  std::vector<UserEntry> users;
  FaultPlan faults;
  int sessionTtlSeconds = 0;  // 0: sessions do not expire
  std::string tlsCert, tlsKey;
  bool demoUsers = true;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// A file the command line names that cannot be read: a start-up failure (exit status 1),
// as an unreadable certificate is, not a usage error.
class UnreadableFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Error with a one-line reason on a usage error, UnreadableFile for a users file.
Options ParseOptions(int argc, const char* const* argv, const std::string& defaultListen);
// "host:port" or "[v6]:port"; the port is required.
void ParseListen(const std::string& text, std::string& host, int& port);
bool IsLoopback(const std::string& host);

extern const char* const kUsage;

}  // namespace eolvestra::sandbox
