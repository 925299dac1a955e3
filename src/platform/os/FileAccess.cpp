/*
 * Words the failure for a sent file that yields more or fewer octets than its recorded size.
 */
#include "platform/os/FileAccess.h"

#include <string>

namespace eolvestra {

void SendFile::RaiseSizeChanged(std::uint64_t got) const {
  const std::string octets = std::to_string(size_) + " octets";
  RaiseChanged(got > size_ ? "it grew beyond its " + octets
                           : "it ended after " + std::to_string(got) + " of its " + octets);
}

}  // namespace eolvestra
