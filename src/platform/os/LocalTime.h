#pragma once
#include <ctime>

namespace eolvestra {

// The local calendar time of `seconds`, safe to call from any thread.
inline std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

}  // namespace eolvestra
