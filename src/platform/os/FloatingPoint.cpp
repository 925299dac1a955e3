#include "platform/os/FloatingPoint.h"

namespace eolvestra {

#if defined(__i386__) || defined(__x86_64__)

namespace {
// The runtime's start-up values: extended precision, round to nearest, all masked.
const std::uint16_t kLibraryX87 = 0x037F;
const std::uint32_t kLibraryMxcsr = 0x1F80;
}  // namespace

HostFloatingPoint::HostFloatingPoint() noexcept {
  // fnstenv also masks every x87 exception, so nothing can trap before fldcw.
  asm volatile("fnstenv %0" : "=m"(x87_) : : "memory");
  asm volatile("fldcw %0" : : "m"(kLibraryX87) : "memory");
  asm volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
  asm volatile("ldmxcsr %0" : : "m"(kLibraryMxcsr) : "memory");
}

HostFloatingPoint::~HostFloatingPoint() {
  // The host's pending flags come back with its words, the library's own are dropped.
  asm volatile("fldenv %0" : : "m"(x87_) : "memory");
  asm volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
}

#else

HostFloatingPoint::HostFloatingPoint() noexcept {
  std::feholdexcept(&env_);
}

HostFloatingPoint::~HostFloatingPoint() {
  std::fesetenv(&env_);
}

#endif

}  // namespace eolvestra
