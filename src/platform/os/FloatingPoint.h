#pragma once
#include <cstdint>
#if !defined(__i386__) && !defined(__x86_64__)
#include <cfenv>
#endif

namespace eolvestra {

// Held for the length of every entry into the library from a host: the library runs under
// the runtime's own floating-point settings (every exception masked, round to nearest) and
// the host gets its control word and MXCSR back, flags included, on the way out. Hosts such
// as Delphi programs run with the invalid-operation exception unmasked, and libxml2
// computes its NaN as 0.0 / 0.0.
class HostFloatingPoint {
 public:
  HostFloatingPoint() noexcept;
  ~HostFloatingPoint();
  HostFloatingPoint(const HostFloatingPoint&) = delete;
  HostFloatingPoint& operator=(const HostFloatingPoint&) = delete;

 private:
#if defined(__i386__) || defined(__x86_64__)
  std::uint32_t x87_[7];  // what fnstenv stores: control, status and tag words, pointers
  std::uint32_t mxcsr_;
#else
  std::fenv_t env_;
#endif
};

}  // namespace eolvestra
