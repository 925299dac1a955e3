/*
 * Does the zeroing with SecureZeroMemory, whose writes survive optimisation.
 */
#include <windows.h>

#include "platform/os/SecureZero.h"

namespace eolvestra {

void SecureZero(void* data, std::size_t size) noexcept {
  ::SecureZeroMemory(data, size);
}

}  // namespace eolvestra
