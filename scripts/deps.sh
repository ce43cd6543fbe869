#!/usr/bin/env bash
# The one list of Debian packages Zarid needs to build, test and run.
# Installs only what is missing and stays quiet when nothing is to do.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  # Qt 6.4: services, views, QML runtime modules
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-5compat-dev qt6-svg-dev qt6-multimedia-dev qt6-httpserver-dev
  qt6-image-formats-plugins qt6-qpa-plugins libgl-dev libvulkan-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qt5compat-graphicaleffects
  qml6-module-qtmultimedia qml6-module-qttest qml6-module-qt-labs-folderlistmodel
  # the desktop's own file dialogs for QtQuick.Dialogs (GTK desktops, XDG portals);
  # without them Qt's QML dialog shows
  qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme
  qtkeychain-qt6-dev xdg-utils
  # domain libraries
  nlohmann-json3-dev libturbojpeg0-dev libjpeg62-turbo-dev libjpeg-turbo-progs libexiv2-dev
  libopencv-dev opencv-data python-matplotlib-data liblcms2-dev libheif-dev libraw-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libusb-1.0-0-dev libicu-dev
  # content fingerprints of the photos an apply writes (XXH3-128)
  libxxhash-dev
  # backend server
  postgresql libpq-dev
  # tests, benchmarks, view checks, the layering check
  python3 libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # end-to-end tests: real input and screenshots under Xvfb, an unlocked keyring
  # on a private session bus (dbus-run-session), the accessibility bus, and a
  # stand-in browser (curl)
  xdotool x11-apps gnome-keyring at-spi2-core dbus-x11 curl
  libvips-tools
  # a second locale, to prove numbers never follow the process locale
  locales
  # fonts shipped with the application
  fonts-inter fonts-jetbrains-mono
)

ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$' && return 0
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_locale
