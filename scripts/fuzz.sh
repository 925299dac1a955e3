#!/usr/bin/env bash
# Runs every fuzz program at once, each for the given number of seconds, starting from its
# committed seed corpus.
#   scripts/fuzz.sh SECONDS [PROGRAM...]   e.g. scripts/fuzz.sh 600
#   scripts/fuzz.sh --smoke                a few seconds each, as CI does
# Builds in build/fuzz (preset "fuzz"). New inputs go to build/fuzz/corpus/<program>/, and
# a crashing input to build/fuzz/crashes/<program>/; copy it into fuzz/corpus/<program>/
# and add a regression test. Set FUZZ_FORKS to run that many workers per program.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(fuzz_multipart fuzz_soap_response fuzz_parse_envelope fuzz_halcom_envelope fuzz_read_pack
  fuzz_decode_text)
if [ "${1:-}" = "--smoke" ]; then
  seconds=5
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
else
  echo "usage: $0 SECONDS|--smoke [PROGRAM...]" >&2
  exit 2
fi
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

out=build/fuzz
forks=${FUZZ_FORKS:-0}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t/")
  ((forks > 0)) && args+=(-fork="$forks" -ignore_crashes=0)
  "$out/fuzz/$t" "${args[@]}" "$out/corpus/$t" "fuzz/corpus/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$t.log" | tail -1 |
      grep -o '[0-9]*$' || true)
    echo "$t: ok, ${runs:-?} executions"
  else
    failed=1
    echo "$t: FAILED (see $out/$t.log; inputs in $out/crashes/$t/)"
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$out/$t.log" || true
  fi
done
exit "$failed"
