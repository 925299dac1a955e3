#!/usr/bin/env bash
# Builds the benchmarks in Release (preset "bench") and prints one table: each figure, its
# baseline measured in the same run, the ratio, the goal and whether it holds. A few minutes
# on two cores; not part of CI. Documents are written under EOLV_BENCH_DIR, else /dev/shm.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target benchmarks
results="$root/build/bench/results"
rm -rf "$results"
mkdir -p "$results"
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
