#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the updater need.
# Safe to run again: it asks apt only for what is missing. Extra package
# names given as arguments are installed as well (for the watch scripts).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev zlib1g-dev libgcrypt20-dev minisign
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libqt6opengl6-dev libsystemd-dev
  dpkg-dev file lintian desktop-file-utils shared-mime-info appstream dbus-daemon
  fonts-ipafont-gothic xvfb xauth xdotool
  srecord python3 python3-jsonschema librsvg2-bin bash-completion ccache
  libsqlite3-dev sqlite3
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  clang libclang-rt-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
