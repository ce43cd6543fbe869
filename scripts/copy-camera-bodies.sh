#!/usr/bin/env bash
# Copies the rendered camera body pictures (<slug>/<colour>/<sm|lg>.png) into
# a backend storage folder under camera-bodies/, leaving files already there
# alone (an operator's own pictures win).
#   copy-camera-bodies.sh RENDERED-DIR STORAGE-DIR
set -euo pipefail
src=${1:?usage: copy-camera-bodies.sh RENDERED-DIR STORAGE-DIR}
storage=${2:?usage: copy-camera-bodies.sh RENDERED-DIR STORAGE-DIR}
[ -d "$src" ] || { echo "camera bodies: $src does not exist (build the zarid_camera_bodies target)" >&2; exit 1; }
dest="$storage/camera-bodies"
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
cd "$src"
missing=()
while IFS= read -r -d '' f; do
  [ -e "$dest/$f" ] || missing+=("$f")
done < <(find . -type f -name '*.png' -print0)
[ ${#missing[@]} -eq 0 ] || cp --parents -t "$dest" -- "${missing[@]}"
