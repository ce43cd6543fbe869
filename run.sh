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
# dev.pruvo.zarid:// links (web sign-in, password reset) open this build, and
# the file manager offers it under Open With for folders, photos and videos.
# A running zarid receives them (and later starts) over its instance socket.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry=$(sed "s|^Exec=zarid |Exec=$PWD/$build/bin/zarid |" resources/zarid.desktop)
if [ ! -f "$apps/zarid.desktop" ] || [ "$(cat "$apps/zarid.desktop")" != "$entry" ] ||
   [ "$(xdg-mime query default x-scheme-handler/dev.pruvo.zarid 2>/dev/null)" != "zarid.desktop" ]; then
  printf '%s\n' "$entry" > "$apps/zarid.desktop"
  update-desktop-database "$apps" 2>/dev/null || true
  xdg-mime default zarid.desktop x-scheme-handler/dev.pruvo.zarid 2>/dev/null || echo "run: xdg-mime could not register the zarid link handler" >&2
fi
exec "$build/bin/zarid" "$@"
