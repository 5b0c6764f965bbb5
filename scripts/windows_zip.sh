#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 and packs the ZIP an
# administrator receives: one folder named with the version, SHA256SUMS beside
# the ZIP, checked with sha256sum -c before the script ends.
#
#   scripts/windows_zip.sh [BUILD_DIR]      (default build-win)
#
# Prints the ZIP's path on the last line. scripts/windows.sh runs it and then
# tests what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}

# The SQLite the programs' history is compiled from (Debian's source package).
export QMD_SQLITE_SOURCE=${QMD_SQLITE_SOURCE:-${XDG_CACHE_HOME:-$HOME/.cache}/qmd318-updater/sqlite3}
bash scripts/setup.sh --sqlite-source "$QMD_SQLITE_SOURCE" g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev

cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQMD_BUILD_APP=OFF -DQMD_SQLITE_SOURCE="$QMD_SQLITE_SOURCE" >/dev/null
cmake --build "$build" -j "$(nproc)" --target qmd318 qmd318-updater qmd_english_dll

rm -f "$build"/qmd318*-windows-x86_64.zip "$build/SHA256SUMS"
(cd "$build" && cpack >/dev/null)
zip=$(echo "$build"/qmd318-updater-*-windows-x86_64.zip)
[ -f "$zip" ] || { echo "windows_zip: no ZIP was made" >&2; exit 1; }
bash scripts/checksums.sh "$zip"
echo "$zip"
