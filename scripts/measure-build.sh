#!/usr/bin/env bash
# Measures a cold build's CPU time, step by step, without ccache.
#   scripts/measure-build.sh release|fuzz <build-dir> [jobs]
# Configures <build-dir> afresh as test.sh does, builds it under nice with
# every compile and link timed by scripts/cpu-launcher.sh, and writes
# <build-dir>/cpu-steps.log (user s, system s, wall s, output per step) and
# <build-dir>/time.txt (/usr/bin/time -v of the whole build, which also counts
# moc, rcc and the QML tools). The sum of user and system time is what to
# compare on a shared machine; wall time there says little.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=$1 dir=$2 jobs=${3:-3}
launcher=$PWD/scripts/cpu-launcher.sh
args=(-G Ninja -DCCACHE_PROGRAM="$launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$launcher")
case $kind in
  release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
  fuzz) args+=(-DZARID_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 release|fuzz <build-dir> [jobs]" >&2; exit 2 ;;
esac
rm -rf "$dir"
cmake -S . -B "$dir" "${args[@]}" >/dev/null
dir=$(cd "$dir" && pwd)
ZARID_CPU_LOG=$dir/cpu-steps.log /usr/bin/time -v -o "$dir/time.txt" \
  nice -n 10 cmake --build "$dir" -j"$jobs"
awk '{u+=$1; s+=$2; n++} END {printf "%d steps timed: %.0f s user + %.0f s system\n", n, u, s}' "$dir/cpu-steps.log"
grep -E "User time|System time|Elapsed" "$dir/time.txt"
