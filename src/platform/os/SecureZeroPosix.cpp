/*
 * Does the zeroing with explicit_bzero, whose writes survive optimisation.
 */
#include <string.h>

#include "platform/os/SecureZero.h"

namespace eolvestra {

void SecureZero(void* data, std::size_t size) noexcept {
  ::explicit_bzero(data, size);
}

}  // namespace eolvestra
