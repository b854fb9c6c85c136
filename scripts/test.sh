#!/usr/bin/env bash
# Checks the formatting, builds everything and runs the whole test suite; then runs the thread-heavy tests again under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/check-format.sh
./scripts/build.sh

# ctest passes a run in which tests were skipped; this run does not: a skipped test has tested nothing.
run_ctest() {
  local log
  log=$(mktemp)
  local rc=0
  ctest "$@" 2>&1 | tee "$log" || rc=$?
  if grep -q '(Skipped)$' "$log"; then
    echo "test.sh: tests were skipped (see above); install what they need: ./scripts/install-deps.sh" >&2
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}
run_ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600

# The logger worker and the database store share data across threads: check them for races.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_TSAN=ON >/dev/null
TSAN_TARGETS=$(ctest --test-dir build -N -L 'logger|store' | awk '/Test +#/ {print $3}' | sort -u)
if [ -n "$TSAN_TARGETS" ]; then
  cmake --build build-tsan --parallel "$(nproc)"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" -L 'logger|store' --timeout 900
fi
