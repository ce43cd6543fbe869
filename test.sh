#!/usr/bin/env bash
# Builds everything and runs every test headless. Non-zero on any failure or
# when no test ran.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

# One direction of dependency between the folders of src/ (docs/layers.md).
python3 scripts/check-layers.py

# Two more jobs than cores, as ninja itself would choose: a job that waits
# (a link reading archives, a test waiting on its backend, its X server or a
# hook) leaves its core to another, and on a machine shared with other work
# the build and the tests keep their share of it (docs/build.md).
jobs=$(( $(nproc) + 2 ))
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs"

# The libFuzzer targets live in a clang tree of their own.
fuzz=build/fuzz
cmake -S . -B "$fuzz" -G Ninja -DZARID_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j"$jobs"

# The assertions that failed, gathered at the very end: a long test's own
# output can push them out of a log that keeps only its head and tail.
failures() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "== failed assertions in $1 =="
  grep -E -A5 ': Failure$|^FAIL! |^\[  FAILED  \]|Test Failed|\*\*\*(Failed|Timeout|Exception)' "$log" | tail -n 120 || true
}

export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" || { status=1; failed_release=1; }
ctest --test-dir "$fuzz" --output-on-failure --no-tests=ignore -j"$jobs" || { status=1; failed_fuzz=1; }
[ -z "${failed_release:-}" ] || failures "$build"
[ -z "${failed_fuzz:-}" ] || failures "$fuzz"
exit $status
