#!/usr/bin/env bash
# Builds the benchmarks in Release (preset "bench") and prints one table: each figure, its
# baseline measured in the same run, the ratio, the goal and whether it holds; and the same
# 64 MiB calls through the 32-bit Windows DLL under Wine. A few minutes on two cores; not
# part of CI. Documents are written under EOLV_BENCH_DIR, else /dev/shm.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target benchmarks
results="$root/build/bench/results"
rm -rf "$results"
mkdir -p "$results"

# The 32-bit DLL under Wine beside the Linux library: its row needs the MinGW build and
# 32-bit Wine (scripts/windows-packages.sh); without them it is reported as not measured.
wine_prefix="$root/build/bench/wine32"
stop_wine() { if [ -d "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; fi; }
trap stop_wine EXIT
if bash scripts/windows-packages.sh >&2 && [ -x /usr/lib/wine/wine ] &&
  bash scripts/windows-libs.sh i686 >/dev/null && cmake --preset windows-x86 >/dev/null &&
  cmake --build --preset windows-x86 --target eOlvestraSOAP WineHost >&2; then
  rm -rf "$wine_prefix"
  export WINEPREFIX=$wine_prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export EOLVESTRA_MESSAGES=stderr
  /usr/lib/wine/wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  export EOLV_BENCH_WINE=/usr/lib/wine/wine
  export EOLV_BENCH_WINE_HOST="$root/build/windows-x86/bench/windows/WineHost.exe"
  export EOLV_BENCH_WINE_DLL="$root/build/windows-x86/eOlvestraSOAP.dll"
else
  echo "the 32-bit DLL under Wine is not measured in this run" >&2
fi
# Library and baseline repetitions are interleaved, so drift of a shared machine hits both.
common=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true)
run() {
  local name=$1
  shift
  echo "running bench_$name" >&2
  "build/bench/bench/bench_$name" "$@" "${common[@]}" --benchmark_out="$results/$name.json" \
    --benchmark_out_format=json >"$results/$name.log" 2>&1 || {
    cat "$results/$name.log" >&2
    return 1
  }
}
run service --benchmark_min_time=0.3
run envelope --benchmark_min_time=0.3
run kodiranje --benchmark_min_time=0.3
run pack
echo
python3 bench/report.py "$results"
