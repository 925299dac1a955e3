#!/usr/bin/env bash
# Runs the service, network-fault, hostile-input, sandbox and integration tests under valgrind's
# memcheck and fails on any definite leak or memory error. Not part of CI (it is slow).
#   scripts/valgrind.sh [TEST_PROGRAM...]   e.g. scripts/valgrind.sh test_service
# Builds a Debug tree without sanitizers in build/valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=("$@")
((${#programs[@]})) || programs=(test_service test_netfaults test_hostile test_sandbox test_integration)
out=build/valgrind
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEOLV_WERROR=ON -DEOLV_BUILD_TOOLS=ON \
  >/dev/null
targets=$(ninja -C "$out" -t targets all)
present=()
for p in "${programs[@]}"; do
  # A suite with no sources yet has no program.
  if grep -q "^$p:" <<<"$targets"; then present+=("$p"); fi
done
cmake --build "$out" -j "$(nproc)" --target "${present[@]}"

failed=0
for p in "${present[@]}"; do
  exe=$(find "$out/tests" -type f -name "$p" -perm -u+x | head -1)
  log="$out/$p.valgrind.log"
  rc=0
  # The gigabyte entry needs minutes under valgrind and allocates nothing of interest.
  valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --error-exitcode=99 --suppressions=scripts/valgrind.supp \
    --log-file="$log" "$exe" --gtest_filter=-*Gigabyte* >"$out/$p.out" 2>&1 || rc=$?
  summary=$(grep -E 'ERROR SUMMARY' "$log" | tail -1 | sed 's/^==[0-9]*== //')
  lost=$(grep -o 'definitely lost: [0-9,]* bytes' "$log" | tail -1 || true)
  case $rc in
    0) echo "$p: clean (${lost:-no leaks}; $summary)" ;;
    99) failed=1; echo "$p: MEMCHECK ERRORS (${lost:-no leaks}; $summary; see $log)" ;;
    # Slower by tens of times, a test may miss a deadline of its own; memcheck still counts.
    *) echo "$p: tests failed under valgrind, memcheck ${lost:-no leaks}; $summary (see $out/$p.out)" ;;
  esac
done
exit "$failed"
