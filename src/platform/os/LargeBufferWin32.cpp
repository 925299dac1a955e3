#include "platform/os/LargeBuffer.h"

namespace eolvestra {

// Large pages on Windows need a privilege that hosts do not hold, so the buffer is only
// reserved.
void ReserveLarge(std::string& buffer, std::size_t size) {
  buffer.reserve(size);
}

}  // namespace eolvestra
