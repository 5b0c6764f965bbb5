#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack, unpacked with dpkg -x
# into a scratch folder, and its programs run from there: --version, a
# conversion, and a whole update against the packaged emulated logger.
#
#   installed_programs_test.sh BUILD_DIR VERSION [CPACK]
set -euo pipefail
build=$1
version=$2
cpack=${3:-cpack}
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$scripts/demo_folder.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qmd318-package.XXXXXX")
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log") ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(echo "$scratch"/out/qmd318-updater_"$version"_*.deb)
[ -f "$deb" ] || fail "no package in $scratch/out"

listing=$(dpkg-deb -c "$deb")
for file in ./usr/bin/qmd318-updater ./usr/bin/qmd318 ./usr/bin/qmd318-sim \
    ./lib/udev/rules.d/70-qmd318-updater.rules ./usr/share/applications/qmd318-updater.desktop \
    ./usr/share/mime/packages/qmd318-updater.xml \
    ./usr/share/icons/hicolor/48x48/apps/qmd318-updater.png \
    ./usr/share/man/man1/qmd318.1.gz ./usr/share/doc/qmd318-updater/copyright \
    ./usr/share/bash-completion/completions/qmd318 ./usr/share/bash-completion/completions/qmd318-sim \
    ./usr/share/qmd318-updater/english/QMD318UpdateRes.dll \
    ./usr/lib/systemd/catalog/qmd318-updater.catalog; do
  grep -q " $file\$" <<<"$listing" || fail "$file is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsystemd0' <<<"$depends" || fail "run-time dependencies not computed: $depends"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# The journal's catalogue reads, and explains both entries in words, as
# systemd's trigger builds it on installation.
if command -v journalctl >/dev/null; then
  mkdir -p "$root/var/lib/systemd/catalog"
  journalctl --root="$root" --update-catalog 2>"$scratch/catalog.log" ||
    { cat "$scratch/catalog.log"; fail "journalctl --update-catalog"; }
  for words in "99c94de3c89c47d3ad469605fd400ffe:A QMD-318 firmware update ended" \
               "bf8b4c4ead874014883e7c63217fec60:A QMD-318 update package was refused"; do
    journalctl --root="$root" --dump-catalog "${words%%:*}" 2>/dev/null | grep -q "Subject: ${words#*:}" ||
      fail "the catalogue does not explain ${words%%:*}"
  done
fi
bin=$root/usr/bin
# Every document a manual page names by its installed path is in the package.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  for doc in $(zcat "$page" | sed 's/\\-/-/g' | grep -o '/usr/share/doc/qmd318-updater/[A-Za-z0-9._-]*' | sort -u); do
    [ -f "$root$doc" ] || fail "$(basename "$page") names $doc, which the package lacks"
  done
done
[ "$(zcat "$root"/usr/share/man/man1/qmd318.1.gz | grep -c '/usr/share/doc/qmd318')" -ge 3 ] ||
  fail "qmd318.1 does not name the report and trace formats by their installed paths"
for program in qmd318 qmd318-updater qmd318-sim; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --version)
  [ "$(head -n 1 <<<"$got")" = "$program $version" ] || fail "$program --version said '$got'"
  # The updater and qmd318 name their resource library and why (the unpacked
  # copies are portable ones: nothing beside them, LC_ALL=C names no language).
  if [ "$program" != qmd318-sim ]; then
    library=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C \
      "$bin/$program" --version | sed -n 2p)
    case $library in
      "resource library: built-in Japanese ("*) ;;
      *) fail "$program --version did not name its resource library: '$library'" ;;
    esac
  fi
done
# A tool the set-up installs must be there under CI; elsewhere its check is left out.
have() {
  command -v "$1" >/dev/null && return 0
  [ "${CI:-}" = true ] && fail "$1 is missing (scripts/setup.sh installs it)"
  echo "package test: no $1, its check left out"
  return 1
}
if have desktop-file-validate; then
  desktop-file-validate "$root/usr/share/applications/qmd318-updater.desktop" ||
    fail "the desktop entry does not validate"
fi
# The control file's name maps to the type the desktop entry opens.
if have update-mime-database; then
  update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
  grep -q ':application/x-qmd318-update-control:Update318Mng.txt:cs' \
    "$root/usr/share/mime/globs2" || fail "Update318Mng.txt has no MIME type"
  grep -q 'MimeType=application/x-qmd318-update-control;' \
    "$root/usr/share/applications/qmd318-updater.desktop" || fail "the entry opens no control file"
fi
# The udev rule: the logger's USB IDs, the seat's access, ModemManager kept away.
rule=$root/lib/udev/rules.d/70-qmd318-updater.rules
grep -v '^#' "$rule" | grep -q 'SUBSYSTEM=="tty"' || fail "the udev rule is not for ttys"
grep -q 'ATTRS{idVendor}=="1209"' "$rule" || fail "the udev rule lacks the vendor ID"
grep -q 'ATTRS{idProduct}=="0318"' "$rule" || fail "the udev rule lacks the product ID"
grep -q 'TAG+="uaccess"' "$rule" || fail "the udev rule gives the seat no access"
grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' "$rule" || fail "the udev rule lets ModemManager probe"
# The maintainer scripts succeed where udev does not run (a container, a chroot).
dpkg-deb -e "$deb" "$scratch/control"
sh "$scratch/control/postinst" configure || fail "postinst"
sh "$scratch/control/postrm" remove || fail "postrm"

pkg=$scratch/pkg
make_demo_folder "$pkg" "QMD-318 package test" "Ver 2.10"
"$bin/qmd318" convert "$pkg/firmware.mot" "$scratch/image.bin" || fail "conversion"
[ "$(stat -c %s "$scratch/image.bin")" = 1048576 ] || fail "the image is not 1 MiB"

# The whole update: about 74 s of the logger's fixed pauses.
"$bin/qmd318-sim" --link "$scratch/dev/ttyACM6" --sysfs "$scratch/sys" \
  --flash-out "$scratch/flash.bin" --exit-on-close >"$scratch/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -L "$scratch/dev/ttyACM6" ] && break; sleep 0.1; done
[ -L "$scratch/dev/ttyACM6" ] || fail "the emulated logger made no link"

status=0
LC_ALL=C QMD318_SYSFS=$scratch/sys QMD318_DEVDIR=$scratch/dev \
  "$bin/qmd318" update --dir "$pkg" --yes >"$scratch/update.out" 2>"$scratch/update.err" ||
  status=$?
cat "$scratch/update.out" "$scratch/update.err"
[ "$status" = 0 ] || fail "qmd318 update exited $status"
grep -q "^COM7 のQMD-318（$scratch/dev/ttyACM6[、）]" "$scratch/update.err" ||
  fail "the port was not named"
tail -n 1 "$pkg/update.log" | grep -q '^Update completed\.' || fail "the log does not end well"

wait "$sim_pid" || fail "the emulated logger failed"
sim_pid=
# The 60 blocks that were sent, offsets 0x9000 to 0x17FFF, against the
# firmware's own bytes as the generator made them (not the updater's conversion).
python3 "$scripts/make_firmware.py" "$scratch/again.mot" --window "$scratch/window.bin"
cmp "$pkg/firmware.mot" "$scratch/again.mot" || fail "the generator is not deterministic"
cmp <(tail -c +$((0x9000 + 1)) "$scratch/flash.bin" | head -c $((60 * 1024))) \
    "$scratch/window.bin" || fail "the emulated flash does not hold the firmware"
echo "package test: $deb passed"
