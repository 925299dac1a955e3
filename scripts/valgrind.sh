#!/usr/bin/env bash
# Runs the service, network-fault, hostile-input and integration tests under valgrind's
# memcheck and fails on any definite leak or memory error. Not part of CI (it is slow).
#   scripts/valgrind.sh [TEST_PROGRAM...]   e.g. scripts/valgrind.sh test_service
# Builds a Debug tree without sanitizers in build/valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=("$@")
((${#programs[@]})) || programs=(test_service test_netfaults test_hostile test_integration)
out=build/valgrind
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEOLV_WERROR=ON -DEOLV_BUILD_TOOLS=ON \
  >/dev/null
present=()
for p in "${programs[@]}"; do
  # A suite with no sources yet has no program.
  if ninja -C "$out" -t targets all 2>/dev/null | grep -q "^$p:"; then present+=("$p"); fi
done
cmake --build "$out" -j "$(nproc)" --target "${present[@]}"

failed=0
for p in "${present[@]}"; do
  exe=$(find "$out/tests" -type f -name "$p" -perm -u+x | head -1)
  log="$out/$p.valgrind.log"
  # The gigabyte entry needs minutes under valgrind and allocates nothing of interest.
  if valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --error-exitcode=99 --log-file="$log" \
    "$exe" --gtest_filter=-*Gigabyte* >"$out/$p.out" 2>&1; then
    echo "$p: clean ($(grep -o 'definitely lost: [0-9,]* bytes' "$log" | tail -1 ||
      echo 'definitely lost: 0 bytes'))"
  else
    failed=1
    echo "$p: FAILED (see $log and $out/$p.out)"
    grep -E 'definitely lost|ERROR SUMMARY' "$log" | tail -2 || true
  fi
done
exit "$failed"
