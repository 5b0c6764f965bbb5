#!/usr/bin/env bash
# Runs one whole firmware update: on the emulated QMD-318 when no logger is
# plugged in, so that the updater can be seen at work without hardware.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/demo.sh [--gui] [--dir DIR]

Sets up the machine (scripts/setup.sh), builds into build/, makes a demo folder
build/demo with a control file and a generated S-record firmware, starts the
emulated logger qmd318-sim on a pseudo-terminal, and runs

    qmd318 update --dir build/demo --yes

against it: a whole update, about 75 seconds. Afterwards the emulated flash is
compared with the firmware at 0x9000..0x17FFF and the update log is shown.

  --gui      open the dialog (qmd318-updater) instead of the terminal program
  --dir DIR  use the control file Update318Mng.txt and the firmware in DIR
             instead of the generated ones. With a QMD-318 plugged in, that
             logger is updated (the questions are asked, nothing is answered
             for you); with none, the emulated logger is.
  --help     show this text

The generated firmware is never written to a real logger: without --dir the
emulated logger is used even when a QMD-318 is plugged in.
TEXT
}

gui=0
dir=
while (($#)); do
  case "$1" in
    --gui) gui=1 ;;
    --dir)
      (($# > 1)) || { echo "demo.sh: --dir needs a folder" >&2; exit 2; }
      dir=$(cd "$2" 2>/dev/null && pwd) || { echo "demo.sh: no folder '$2'" >&2; exit 2; }
      shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/demo_folder.sh

bash scripts/setup.sh

build=build
jobs=${QMD_JOBS:-$(nproc)}
configure=(-S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=(qmd318 qmd318-sim)
if ((gui)); then
  configure+=(-DQMD_BUILD_APP=ON)
  targets+=(qmd318-updater)
fi
echo "demo: building ${targets[*]} in $build/"
cmake "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

qmd318="$root/$build/cli/qmd318"
sim="$root/$build/sim/qmd318-sim"
updater="$root/$build/app/qmd318-updater"
demo="$root/$build/demo"

if ((gui)) && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "demo: --gui needs a desktop session (DISPLAY or WAYLAND_DISPLAY is not set)" >&2
  exit 1
fi

# A logger on this machine's own USB ports (discovery as the programs do it).
plugged=$(env -u QMD318_SYSFS -u QMD318_DEVDIR "$qmd318" ports | grep -c '^COM' || true)
if [ "$plugged" -gt 0 ]; then
  if [ -n "$dir" ]; then
    echo "demo: a QMD-318 is plugged in; updating it with the files in $dir"
    if ((gui)); then exec "$updater" --dir "$dir"; fi
    exec "$qmd318" update --dir "$dir"
  fi
  echo "demo: a QMD-318 is plugged in; this run uses the emulated logger all the same."
  echo "demo: to update the real one: scripts/demo.sh --dir FOLDER (with Update318Mng.txt and its firmware)"
fi

rm -rf "$demo"
mkdir -p "$demo/dev"
work=${dir:-$demo}
[ -n "$dir" ] || make_demo_folder "$demo" "QMD-318 firmware update (demo)" "Ver 2.00"

sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
trap stop_sim EXIT

"$sim" --link "$demo/dev/ttyACM0" --sysfs "$demo/sys" --flash-out "$demo/flash.bin" \
  --exit-on-close >"$demo/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$demo/sim.log" ] && [ -e "$demo/dev/ttyACM0" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$demo/sim.log" >&2; echo "demo: the emulated logger did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "$demo/dev/ttyACM0" ] || { echo "demo: the emulated logger did not come up" >&2; exit 1; }

# Discovery looks here instead of /sys and /dev, and finds the emulated logger.
export QMD318_SYSFS="$demo/sys" QMD318_DEVDIR="$demo/dev"

status=0
if ((gui)); then
  echo "demo: opening the dialog; press Update (the emulated logger answers on $demo/dev/ttyACM0)"
  "$updater" --dir "$work" || status=$?
else
  echo "demo: qmd318 update --dir $work --yes"
  echo
  "$qmd318" update --dir "$work" --yes || status=$?
  echo
fi

# The emulated logger leaves when the port is closed and then writes its flash.
for _ in $(seq 50); do
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
stop_sim

if [ "$status" -eq 130 ]; then
  echo "demo: the update was stopped; the emulated logger needs a new update."
  exit 130
fi

if [ -n "$dir" ]; then
  # The control file in DIR names the firmware and the log; qmd318 reads them.
  echo "demo: the emulated flash is in $demo/flash.bin (the logger's bytes at 0x9000..0x17FFF)"
  exit "$status"
fi

log=$demo/update.log
if [ -f "$log" ]; then
  echo "demo: the update log is $log; it begins and ends:"
  { head -n 3 "$log"; echo "..."; tail -n 2 "$log"; } | tr -d '\r' | sed 's/^/    /'
else
  ((gui)) && { echo "demo: the dialog was closed without an update"; exit "$status"; }
  echo "demo: no update log was written"
fi

if ! "$qmd318" convert "$demo/firmware.mot" "$demo/firmware.img" --kind MOT >/dev/null; then
  echo "demo: the firmware could not be converted for the comparison" >&2
  exit 1
fi
# Blocks 1 to 60 are image offsets 0x9000 (36864) to 0x17FFF: 61440 bytes.
if [ -f "$demo/flash.bin" ] && cmp -s -i 36864:36864 -n 61440 "$demo/firmware.img" "$demo/flash.bin"; then
  echo "demo: the emulated flash holds the firmware at 0x9000..0x17FFF: OK"
else
  echo "demo: the emulated flash differs from the firmware at 0x9000..0x17FFF" >&2
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"
