#!/usr/bin/env bash
# `qmd318 ports` and `qmd318 update` as an ordinary user (nobody) against two
# emulated loggers: one whose terminal that user may not open, and one held
# open by another program of that user. Needs root to switch users; skipped
# (77) otherwise.
#
#   ports_unprivileged_test.sh QMD318 QMD318_SIM
set -euo pipefail
qmd318=$1
sim=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$scripts/demo_folder.sh"

# Under CI the set-up provides what this needs: a skip there would pass unseen.
skip() {
  if [ "${CI:-}" = true ]; then echo "FAIL (CI): $*" >&2; exit 1; fi
  echo "skipped: $*"
  exit 77
}
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  skip "needs root and setpriv to act as an ordinary user"
fi
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qmd318-ports.XXXXXX")
chmod 755 "$scratch"
# A copy the user may run, wherever the build folder lies (a home folder
# closed to others, for instance).
mkdir "$scratch/bin"
cp "$qmd318" "$scratch/bin/qmd318"
chmod 755 "$scratch/bin" "$scratch/bin/qmd318"
qmd318=$scratch/bin/qmd318
as_user test -x "$qmd318" || skip "nobody cannot run $qmd318 (is ${TMPDIR:-/tmp} closed to others?)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_logger() {  # NAME: an emulated logger linked as $scratch/dev/NAME
  "$sim" --link "$scratch/dev/$1" --sysfs "$scratch/sys" >"$scratch/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/$1.out" ] && break; sleep 0.1; done
  [ -L "$scratch/dev/$1" ] || fail "no emulated logger on $1"
}
start_logger ttyACM1   # root's terminal, mode 0620: the user may not open it
start_logger ttyACM2
busy=$(readlink "$scratch/dev/ttyACM2")
chmod 0666 "$busy"
# The user's other program holds the port the way serial programs do (flock).
setpriv --reuid=65534 --regid=65534 --clear-groups \
  bash -c 'exec 3<>"$1" && flock -x 3 && exec sleep 60' _ "$busy" >/dev/null 2>&1 &
holder=$!
pids+=("$holder")
for _ in $(seq 100); do [ "$(cat /proc/$holder/comm 2>/dev/null)" = sleep ] && break; sleep 0.1; done
sleep 0.2

export QMD318_SYSFS=$scratch/sys QMD318_DEVDIR=$scratch/dev
unset LANG LC_ALL LC_MESSAGES LANGUAGE
dev=$scratch/dev
out=$(as_user "$qmd318" ports)
echo "$out"
# No language set: the built-in Japanese texts and words.
grep -qxF "COM2	$dev/ttyACM1	権限がありません	usb:1-1" <<<"$out" || fail "ttyACM1 is not 'permission denied'"
grep -qxF "COM3	$dev/ttyACM2	使用中: 他のプログラム（sleep, pid $holder）が使用しています	usb:1-1" \
  <<<"$out" ||
  fail "ttyACM2 is not 'busy' with its holder"
grep -qF "COM2 ($dev/ttyACM1): このユーザーにはQMD-318のポートを開く権限がありません。" <<<"$out" ||
  fail "no fix for the refused port"
group=$(stat -L -c %G "$dev/ttyACM1")
if [ "$group" != root ]; then
  grep -qF "sudo usermod -aG $group" <<<"$out" || fail "the port's group is not named"
fi

# The update finds no logger it may use (1002), then says why.
make_demo_folder "$scratch/pkg" "QMD-318" "Ver 2.10"
chmod -R a+rwX "$scratch/pkg"
status=0
as_user "$qmd318" update --dir "$scratch/pkg" >"$scratch/update.out" 2>"$scratch/update.err" ||
  status=$?
cat "$scratch/update.out" "$scratch/update.err"
[ "$status" = 1 ] || fail "qmd318 update exited $status"
grep -qF "COM2 ($dev/ttyACM1): このユーザーにはQMD-318のポートを開く権限がありません。" \
  "$scratch/update.err" || fail "update gave no hint for the refused port"
grep -qF "COM3 ($dev/ttyACM2) は他のプログラム（sleep, pid $holder）が使用しています" \
  "$scratch/update.err" || fail "update did not name the holder"
echo "ports as an ordinary user: passed"
