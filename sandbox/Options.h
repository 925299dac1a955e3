#pragma once
#include <string>
#include <vector>

namespace eolvestra::sandbox {

struct Options {
  std::string host;
  int port = 0;
  std::string db = ":memory:";
  std::vector<std::string> users;
  std::string tlsCert, tlsKey;
  bool demoUsers = true;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Throws Error with a one-line reason on a usage error.
Options ParseOptions(int argc, const char* const* argv, const std::string& defaultListen);
// "host:port", "[v6]:port" or a bare host (port 80).
void ParseListen(const std::string& text, std::string& host, int& port);
bool IsLoopback(const std::string& host);

extern const char* const kUsage;

}  // namespace eolvestra::sandbox
