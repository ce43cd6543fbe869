#!/usr/bin/env bash
# Builds Zarid (release) and launches it, optionally on a folder or photo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zarid
exec "$build/bin/zarid" "$@"
