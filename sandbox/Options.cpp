/*
 * Reads the sandbox's command line into an Options value. ParseOptions walks the arguments once,
 * sending numbers through Number and a users file through ReadUsersFile, and leaves the listen
 * address and the checks between options until all arguments are read. User entries are collected
 * here as raw text with their origin; AddUserEntry splits and checks them later. Usage errors
 * leave as Error, a users file that cannot be read as UnreadableFile.
 */
#include "Options.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"

namespace eolvestra::sandbox {

// ParseOptions does not read this text, so an option added or changed there has to be changed here
// as well.
const char* const kUsage =
    "Usage: eolvestra-sandbox [--listen HOST:PORT] [--db FILE] [--user "
    "NAME:PASSWORD:TAXNUMBER]... [--users-file FILE]\n"
    "                         [--tls-cert FILE --tls-key FILE] [--no-demo-users] [--quiet]\n"
    "                         [--delay MS] [--fail OPERATION[:COUNT]:FAULTTEXT]... [--drop "
    "OPERATION]...\n"
    "                         [--session-ttl SECONDS]\n"
    "A local document-exchange service for development and tests.\n"
    "  --listen HOST:PORT  address to serve on (port 0 picks a free one); the first line\n"
    "                      on standard output is \"listening on HOST:PORT\"\n"
    "  --db FILE           SQLite database that persists across restarts (default: in memory)\n"
    "  --user N:P:T        add or update a user with password P for tax number T (repeatable)\n"
    "  --users-file FILE   read users from FILE, one NAME:PASSWORD:TAXNUMBER per line, so\n"
    "                      passwords stay off the command line (blank and # lines skipped)\n"
    "  --tls-cert FILE     serve HTTPS with this PEM certificate (needs --tls-key)\n"
    "  --tls-key FILE      PEM private key of the certificate\n"
    "  --no-demo-users     do not create the demo users demo and partner\n"
    "  --quiet             no request log on standard error\n"
    "Faults on purpose, for testing a client's time-outs and retries:\n"
    "  --delay MS          wait MS milliseconds before every service answer\n"
    "  --fail OP[:N]:TEXT  the first N calls of operation OP (every call without N) get a\n"
    "                      server fault with TEXT and have no effect (repeatable)\n"
    "  --drop OP           calls of OP take effect, but their answer is cut off halfway and\n"
    "                      the connection closed (repeatable)\n"
    "  --session-ttl S     sessions expire S seconds after their login (fault \"Session\n"
    "                      expired\")\n";

// host and port are written after the last check, so a throw leaves the caller's values untouched.
void ParseListen(const std::string& text, std::string& host, int& port) {
  std::string h = text;
  std::string p;
  bool hasPort = false;
  // An IPv6 address has colons of its own, so brackets mark where it ends. For "[::1]:8080" close
  // is 4, the port is cut from index 6 and the host is the 3 characters from index 1. The port is
  // cut first because h is then overwritten.
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    if (close == std::string::npos) throw Error("--listen: malformed address '" + text + "'");
    if (close + 1 < h.size()) {
      if (h[close + 1] != ':') throw Error("--listen: malformed address '" + text + "'");
      p = h.substr(close + 2);
      hasPort = true;
    }
    h = h.substr(1, close - 1);
  } else if (size_t colon = h.rfind(':'); colon != std::string::npos) {
    p = h.substr(colon + 1);
    h = h.substr(0, colon);
    hasPort = true;
  }
  // A silent port 80 would need root and surprise everyone.
  if (!hasPort) throw Error("--listen: '" + text + "' names no port (want HOST:PORT)");
  // Port 0 passes, since it asks for a free port; 65535 is the highest accepted.
  const std::optional<std::int32_t> value = ascii::ParseInt32(p);
  if (h.empty() || !value || *value < 0 || *value > 65535) {
    throw Error("--listen: malformed address '" + text + "' (want HOST:PORT)");
  }
  host = h;
  port = *value;
}

// Passwords given on the command line are visible to every local user through ps.
void ReadUsersFile(const std::string& file, std::vector<UserEntry>& users) {
  const auto unreadable = [&](const std::string& why) {
    return UnreadableFile("--users-file: cannot read '" + file + "': " + why);
  };
  // Given an error code, is_directory returns false for a missing file instead of throwing, and
  // opening the stream then reports it.
  std::error_code ec;
  // A directory opens as a stream that reads as empty: no users, and no word of it.
  if (std::filesystem::is_directory(file, ec)) throw unreadable("it is a directory");
  std::ifstream in(file);
  if (!in) throw unreadable(std::strerror(errno));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before lines are skipped, so the number in an error matches the one an editor shows.
    ++number;
    // Files with CRLF line ends leave a '\r' that would become part of the tax number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    users.push_back({line, "--users-file: '" + file + "' line " + std::to_string(number)});
  }
  // The end of the file sets eofbit and failbit but not badbit, so this fires on a read error and
  // not after a normal last line.
  if (in.bad()) throw unreadable(std::strerror(errno));
}

// least itself is accepted: with least 1, "--session-ttl 0" throws and 1 passes.
int Number(const std::string& option, const std::string& text, int least) {
  const std::optional<std::int32_t> value = ascii::ParseInt32(text);
  if (!value || *value < least) {
    throw Error(option + " wants a whole number from " + std::to_string(least) + ", not '" + text +
                "'");
  }
  return *value;
}

// Compares the text without resolving names, and expects an IPv6 host without brackets, as
// ParseListen leaves it.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

Options ParseOptions(int argc, const char* const* argv, const std::string& defaultListen) {
  Options o;
  std::string listen = defaultListen;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes what follows the first '=', so "--db=a=b" gives "a=b", or else the next argument,
    // stepping i past it. A call may consume an argument, so a branch must call it just once.
    auto value = [&]() -> std::string {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) return arg.substr(eq + 1);
      if (i + 1 >= argc) throw Error(arg + " needs a value");
      return argv[++i];
    };
    std::string name = arg.substr(0, arg.find('='));
    if (name == "--listen") {
      listen = value();
    } else if (name == "--db") {
      o.db = value();
    } else if (name == "--user") {
      o.users.push_back({value(), "--user"});
    } else if (name == "--users-file") {
      ReadUsersFile(value(), o.users);
    } else if (name == "--tls-cert") {
      o.tlsCert = value();
    } else if (name == "--tls-key") {
      o.tlsKey = value();
    } else if (name == "--delay") {
      o.faults.delayMs = Number(name, value(), 0);
    } else if (name == "--fail") {
      o.faults.fail.push_back(ParseFailRule(value()));
    } else if (name == "--drop") {
      o.faults.drop.insert(CheckedOperation(name, value()));
    } else if (name == "--session-ttl") {
      o.sessionTtlSeconds = Number(name, value(), 1);
    } else if (arg == "--no-demo-users") {
      // Options without a value are compared as the whole argument, so "--quiet=1" is refused as
      // unknown.
      o.demoUsers = false;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      throw Error("unknown argument '" + arg + "'");
    }
  }
  if (o.tlsCert.empty() != o.tlsKey.empty()) throw Error("--tls-cert and --tls-key go together");
  if (o.db.empty()) throw Error("--db needs a file name");
  ParseListen(listen, o.host, o.port);
  return o;
}

}  // namespace eolvestra::sandbox
