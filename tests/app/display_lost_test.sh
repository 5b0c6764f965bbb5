#!/usr/bin/env bash
# The dialog's display dies half way through an update: the X server of the
# test is killed once block 12 has been written. The program ends, and the
# log file (which held an earlier run's "Update completed.") holds this
# update's lines ending with the display's loss, and the update's row in the
# history reads as stopped by that, at the block it reached. About 25 s of
# real time.
#
#   display_lost_test.sh QMD318_UPDATER QMD318_SIM QMD318
set -euo pipefail
updater=$1
sim=$2
qmd318=$3
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$scripts/demo_folder.sh"
. "$scripts/private_xvfb.sh"

# The set-up installs both: under CI a skip would pass unseen.
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAIL (CI): no $tool" >&2; exit 1; fi
    echo "skipped: no $tool"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qmd318-display.XXXXXX")
pids=()
xvfb_pid=
cleanup() {
  for pid in "${pids[@]}" $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$scratch"/*.txt "$scratch/pkg/update.log"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  exit 1
}

pkg=$scratch/pkg
make_demo_folder "$pkg" "QMD-318" "Ver 2.10"
printf 'Update Start\r\nUpdate completed.\r\n' >"$pkg/update.log"  # an earlier run's

start_private_xvfb display_lost
"$sim" --link "$pkg/dev/ttyACM0" --sysfs "$pkg/sys" --exit-on-close >"$scratch/sim.txt" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$pkg/dev/ttyACM0" ] && break; sleep 0.05; done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb QMD318_SYSFS="$pkg/sys" QMD318_DEVDIR="$pkg/dev" \
  XDG_STATE_HOME="$scratch/state" "$updater" --dir "$pkg" --trace "$scratch/trace.jsonl" >"$scratch/updater.txt" 2>&1 &
updater_pid=$!
pids+=($updater_pid)

export DISPLAY=":$display"
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$updater_pid" --name . | head -1)
[ -n "$window" ] || fail "no window"
xdotool key --window "$window" Return  # the focus is on Update
# The erase question is a second window; its default button is Yes.
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --pid "$updater_pid" --name . 2>/dev/null | wc -l)" -gt 1 ] && break
  sleep 0.1
done
sleep 0.3
xdotool key Return

# Block writes are the long 0xC5 frames of the trace.
blocks() { grep -c '"op":"write","d":"01c5.\{100\}' "$scratch/trace.jsonl" 2>/dev/null || true; }
for _ in $(seq 600); do
  [ "$(blocks)" -ge 12 ] && break
  kill -0 "$updater_pid" 2>/dev/null || fail "the updater ended before block 12"
  sleep 0.05
done
[ "$(blocks)" -ge 12 ] || fail "block 12 was not reached"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=

status=0
for _ in $(seq 200); do kill -0 "$updater_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$updater_pid" 2>/dev/null && fail "the updater went on without its display"
wait "$updater_pid" || status=$?
[ "$status" != 0 ] || fail "the updater exited 0"

log=$(tr -d '\r' <"$pkg/update.log")
[ "$(head -n 1 <<<"$log")" = "Update Start" ] || fail "the log does not start with this update"
grep -q 'Update completed.' <<<"$log" && fail "the log reads as a completed update"
[ "$(tail -n 2 <<<"$log")" = $'Update stopped: the display was lost.\nUpdate unsuccessful.' ] ||
  fail "the log does not end with the display's loss"
[ "$(tail -c 2 "$pkg/update.log" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the log's last line has no CR LF"
row=$("$qmd318" history --history "$scratch/state/qmd318-updater/history.db" --json) ||
  fail "the history cannot be read"
[ "$(wc -l <<<"$row")" = 1 ] || fail "not one row in the history: $row"
grep -q '"result":"stopped","reason":"display_lost"' <<<"$row" || fail "the row: $row"
grep -q "\"blocks\":$(blocks)," <<<"$row" || grep -q "\"blocks\":$(($(blocks) - 1))," <<<"$row" ||
  fail "the row's blocks are not those written ($(blocks)): $row"
echo "ok: blocks written $(blocks), exit status $status, log of $(wc -l <<<"$log") lines, history: $row"
