#!/usr/bin/env bash
# The whole test suite: a Release build with warnings as errors, then AddressSanitizer and
# UndefinedBehaviorSanitizer, then ThreadSanitizer on the concurrency test, a short fuzz pass,
# the Windows DLLs cross-built and tested under Wine, and the release's artifacts made and
# installed (scripts/release.sh --check).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_concurrency
ctest --preset tsan -R Concurrency
bash scripts/fuzz.sh --smoke
# The Windows DLLs, cross-built with MinGW-w64 and tested under Wine.
bash scripts/windows.sh
# Every artifact a user installs, made and installed as a release makes them.
bash scripts/release.sh --check
