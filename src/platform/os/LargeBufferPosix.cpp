#include "platform/os/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace eolvestra {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kLarge = std::size_t{8} << 20;

}  // namespace

void ReserveLarge(std::string& buffer, std::size_t size) {
  const bool fresh = buffer.capacity() < size;
  buffer.reserve(size);
  if (!fresh || size < kLarge) return;
  // Only whole huge pages inside the buffer's own allocation; advice only, so a refusal
  // (no transparent huge pages) changes nothing but the speed.
  auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace eolvestra
