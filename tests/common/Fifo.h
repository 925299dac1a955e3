#pragma once
// POSIX only: included by the cases of systems with named pipes.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <thread>

namespace eolvestra::test {

// Writes `octets` into the named pipe `fifo` once a reader opens it, then closes it; the
// caller joins the thread after reading, and keeps `octets` alive until then.
inline std::thread FeedFifo(const std::filesystem::path& fifo, std::string_view octets) {
  return std::thread([fifo, octets] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    for (std::string_view rest = octets; fd >= 0 && !rest.empty();) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  });
}

}  // namespace eolvestra::test
