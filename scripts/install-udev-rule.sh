#!/usr/bin/env bash
# Installs Zarid's udev rule for Fujifilm cameras when it is missing or out of
# date, then asks udev to apply it. Quiet when there is nothing to do; a
# machine without udev is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
rule=resources/udev/70-zarid-fujifilm.rules
dir=${ZARID_UDEV_RULES_DIR:-/etc/udev/rules.d}
target="$dir/$(basename "$rule")"

[ -d "$(dirname "$dir")" ] || exit 0 # no udev here
if [ -f "$target" ] && cmp -s "$rule" "$target"; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "udev: installing $target (camera access for Zarid)" >&2
$sudo mkdir -p "$dir"
$sudo install -m 0644 "$rule" "$target"
if command -v udevadm >/dev/null 2>&1 && [ -z "${ZARID_UDEV_RULES_DIR:-}" ]; then
  $sudo udevadm control --reload-rules 2>/dev/null || true
  $sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=04cb 2>/dev/null || true
fi
