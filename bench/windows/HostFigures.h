#pragma once
// What every Windows host of the benchmark reports of its one timed call, in the format
// bench/service.cpp reads: "BEFORE PEAK SECONDS".
#include <windows.h>  // first: the other Windows headers build on it

#include <psapi.h>

#include <cstddef>
#include <cstdio>

namespace eolvestra::bench {

inline std::size_t WorkingSet(bool peak) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize;
}

inline double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The working set just before the call, the process's peak working set (both in bytes) and
// the call's wall time.
inline void PrintFigures(std::size_t before, double seconds) {
  std::printf("%zu %zu %.6f\n", before, WorkingSet(true), seconds);
}

}  // namespace eolvestra::bench
