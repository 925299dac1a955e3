#!/usr/bin/env bash
# Builds the benchmarks in Release (preset "bench") and prints one table: each figure, its
# baseline measured in the same run, the ratio, the goal and whether it holds; then the
# Windows stage: the same 64 MiB calls through both Windows DLLs under Wine, beside bare
# libcurl built for MinGW from the same libraries and plain Winsock, in the same prefix
# against the same server, and the packs written and read by the Windows build beside bare
# libzip. Exits 1 when a goal is not held or a row is missing. Several minutes; not part
# of CI. Documents are written under EOLV_BENCH_DIR, else /dev/shm; the received invoices
# go to a real disk, under EOLV_BENCH_DISK_DIR, else build/bench/disk. EOLV_BENCH_ROUNDS
# sets the number of rounds (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target benchmarks
results="$root/build/bench/results"
export EOLV_BENCH_DISK_DIR=${EOLV_BENCH_DISK_DIR:-$root/build/bench/disk}
rm -rf "$results"
mkdir -p "$results"

# The Windows stage needs the MinGW builds and Wine (scripts/windows-packages.sh); without
# them its rows are reported as not measured. Each architecture gets a fresh prefix in its
# build folder, ended with wineserver -k for that prefix only.
declare -A loader=([x86]=/usr/lib/wine/wine [x64]=/usr/lib/wine/wine64)
declare -A wine_arch=([x86]=win32 [x64]=win64)
prefixes=()
stop_wine() {
  local p
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null || true; done
}
trap stop_wine EXIT
if bash scripts/windows.sh --build >&2; then
  for arch in x86 x64; do
    [ -x "${loader[$arch]}" ] || { echo "no ${loader[$arch]}: $arch not measured" >&2; continue; }
    prefix="$root/build/windows-$arch/bench/wine-prefix"
    rm -rf "$prefix"
    prefixes+=("$prefix")
    WINEPREFIX=$prefix WINEARCH=${wine_arch[$arch]} WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" "${loader[$arch]}" wineboot --init >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w
    export "EOLV_BENCH_WINE_${arch^^}=$root/build/windows-$arch"
  done
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" EOLVESTRA_MESSAGES=stderr
else
  echo "the Windows DLLs under Wine are not measured in this run" >&2
fi

# Every program runs once per round, each figure right beside its baselines; the report
# takes each ratio within a round, then the median over the rounds, so a machine that
# changes speed between rounds moves both sides of a ratio alike.
rounds=${EOLV_BENCH_ROUNDS:-5}
run() {
  local name=$1 round=$2
  shift 2
  echo "running bench_$name, round $round of $rounds" >&2
  EOLV_BENCH_ROUND=$round "build/bench/bench/bench_$name" "$@" \
    --benchmark_out="$results/$name.$round.json" --benchmark_out_format=json \
    >"$results/$name.$round.log" 2>&1 || {
    cat "$results/$name.$round.log" >&2
    return 1
  }
}
for ((round = 1; round <= rounds; round++)); do
  run service "$round" --benchmark_min_time=0.3
  run invoices "$round"
  run envelope "$round" --benchmark_min_time=0.3
  run kodiranje "$round" --benchmark_min_time=0.3
  run pack "$round"
done
echo
python3 bench/report.py "$results"
