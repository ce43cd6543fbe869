#!/usr/bin/env bash
# Builds Zarid (release) and launches it, optionally on a folder or photo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/install-udev-rule.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zarid
# The local backend (PostgreSQL and zarid-backend) is started when it is not
# running; Zarid still launches without it.
if cmake --build "$build" -j"$(nproc)" --target zarid-backend >/dev/null; then
  scripts/start-backend.sh "$build/bin/zarid-backend" || echo "run: the local backend is not available; continuing without it" >&2
else
  echo "run: zarid-backend did not build; continuing without the local backend" >&2
fi
# dev.pruvo.zarid:// links (web sign-in, password reset) open this build.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|^Exec=zarid |Exec=$PWD/$build/bin/zarid |" resources/zarid.desktop > "$apps/zarid.desktop"
xdg-mime default zarid.desktop x-scheme-handler/dev.pruvo.zarid 2>/dev/null || echo "run: xdg-mime could not register the zarid link handler" >&2
exec "$build/bin/zarid" "$@"
