#!/usr/bin/env bash
# Builds the Debian package of the three programs and checks it: lintian (no
# errors allowed), desktop-file-validate and the AppStream validator; writes
# SHA256SUMS beside it and checks it with sha256sum -c.
#
#   scripts/package.sh [BUILD_DIR]      (default build)
#
# Prints the package's path on the last line. Install, and remove, with:
#   sudo apt install ./BUILD_DIR/package/qmd318-updater_VERSION_ARCH.deb
#   sudo apt remove qmd318-updater
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/setup.sh

# The installed dialog tells itself from a portable copy by the prefix it was built for.
cmake -S . -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
# Everything the package installs (programs, manual pages, the English resource library).
cmake --build "$build" -j "$(nproc)" --target qmd_installed

rm -f "$build"/package/qmd318-updater_*.deb "$build/package/SHA256SUMS"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/package/qmd318-updater_*.deb)
[ -f "$deb" ] || { echo "package: no package was made" >&2; exit 1; }

desktop-file-validate packaging/linux/qmd318-updater.desktop
appstreamcli validate --no-net --pedantic \
  "$build/packaging/generated/com.norvaleinstruments.qmd318_updater.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net \
    "$build/packaging/generated/com.norvaleinstruments.qmd318_updater.metainfo.xml"
# Errors fail the build; what lintian still notes is in docs/installing.md.
lintian --fail-on error --tag-display-limit 0 "$deb"
bash scripts/checksums.sh "$deb"
echo "$deb"
