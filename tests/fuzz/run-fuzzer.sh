#!/usr/bin/env bash
# run-fuzzer.sh BINARY WORKDIR SECONDS [SEED_DIR ...]
# Runs one libFuzzer target for a bounded time over a fresh work corpus seeded
# from the given folders (those that do not exist are skipped).
set -euo pipefail
bin=$1 work=$2 seconds=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
seeds=()
for d in "$@"; do
  [ -d "$d" ] && seeds+=("$d")
done
exec "$bin" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$work" "${seeds[@]}"
