#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the updater need.
# Safe to run again: it asks apt only for what is missing. Extra package
# names given as arguments are installed as well (for the watch scripts).
# --sqlite-source DIR: Debian's own SQLite source package, unpacked in DIR with
# its amalgamation (DIR/sqlite3.c) made, for builds that link SQLite
# statically (the Windows leg); kept for the next run.
set -euo pipefail

sqlite_dir=
extra=()
while (($#)); do
  case $1 in
    --sqlite-source) sqlite_dir=$2; shift 2 ;;
    *) extra+=("$1"); shift ;;
  esac
done
# The amalgamation is made by Tcl scripts.
[ -z "$sqlite_dir" ] || extra+=(tcl)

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
  "${extra[@]}"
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

if [ -n "$sqlite_dir" ] && [ ! -s "$sqlite_dir/sqlite3.c" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # apt-get source needs a deb-src entry: the archive of the binary packages'.
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "setup: adding the bookworm source packages to apt"
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
      'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  echo "setup: fetching Debian's sqlite3 source package into $sqlite_dir"
  mkdir -p "$(dirname "$sqlite_dir")"
  fetch=$(mktemp -d "${sqlite_dir%/}.fetch.XXXXXX")
  (cd "$fetch" && apt-get source -qq sqlite3 >apt-get-source.log 2>&1) ||
    { cat "$fetch/apt-get-source.log" >&2; exit 1; }
  tree=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  echo "setup: making the SQLite amalgamation of $(basename "$tree")"
  (cd "$tree" && ./configure >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -n 20 "$tree/configure.log" "$tree/make.log" >&2; exit 1; }
  rm -rf "$sqlite_dir"
  mv "$tree" "$sqlite_dir"
  rm -rf "$fetch"
fi
