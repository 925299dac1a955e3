/*
 * Writes messages to stderr by their length, so the text needs no terminating null.
 */
#include <cstdio>

#include "platform/os/Messages.h"

namespace eolvestra {

void ShowSystemMessage(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace eolvestra
