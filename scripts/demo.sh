#!/usr/bin/env bash
# Runs one whole firmware update against the emulated QMD-318, so that the
# updater can be seen at work without a logger plugged in.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/demo.sh [--gui]

Sets up the machine (scripts/setup.sh), builds into build/, makes a demo folder
build/demo with a control file and a generated S-record firmware, starts the
emulated logger qmd318-sim on a pseudo-terminal, and runs

    qmd318 update --dir build/demo --yes

against it: a whole update, about 75 seconds. Afterwards the emulated flash is
compared with the firmware at 0x9000..0x17FFF and the update log is shown.

  --gui      open the dialog (qmd318-updater) on the emulated logger instead
  --help     show this text

With a real QMD-318 plugged in none of this is needed: put Update318Mng.txt and
the firmware beside the program (or name their folder with --dir) and run
`qmd318 update`; the logger's port is found by its USB IDs.
TEXT
}

gui=0
for arg in "$@"; do
  case "$arg" in
    --gui) gui=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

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
demo="$root/$build/demo"

rm -rf "$demo"
mkdir -p "$demo/dev"
python3 scripts/make_firmware.py "$demo/firmware.mot"
printf '%s\r\n' \
  '#TT QMD-318 firmware update (demo)' \
  '#PV Ver 2.00' \
  '#FK MOT' \
  '#FN firmware.mot' \
  '#LG update.log' >"$demo/Update318Mng.txt"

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

if ((gui)); then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "demo: --gui needs a desktop session (DISPLAY or WAYLAND_DISPLAY is not set)" >&2
    exit 1
  fi
  echo "demo: opening the dialog; press Update (the emulated logger answers on $demo/dev/ttyACM0)"
  status=0
  "$root/$build/app/qmd318-updater" --dir "$demo" || status=$?
else
  echo "demo: qmd318 update --dir $demo --yes"
  echo
  status=0
  "$qmd318" update --dir "$demo" --yes || status=$?
  echo
fi

# The emulated logger leaves when the port is closed and then writes its flash.
for _ in $(seq 50); do
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
stop_sim

if ((gui)) && [ ! -f "$demo/update.log" ]; then
  echo "demo: the dialog was closed without an update"
  exit "$status"
fi
if [ "$status" -eq 130 ]; then
  echo "demo: the update was stopped; the emulated logger needs a new update."
  exit 130
fi

if [ -f "$demo/update.log" ]; then
  echo "demo: the update log is $demo/update.log; it begins and ends:"
  { head -n 3 "$demo/update.log"; echo "..."; tail -n 2 "$demo/update.log"; } | tr -d '\r' | sed 's/^/    /'
else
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
