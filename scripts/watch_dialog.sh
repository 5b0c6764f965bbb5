#!/usr/bin/env bash
# Watches the dialog through a whole update against the emulated logger in a
# private Xvfb display: presses Update, answers the erase question with Yes,
# then grabs the window about every second and measures the filled part of the
# progress bar. Prints when the bar moved and the longest still spell, and
# leaves the frames in BUILD_DIR/watch/. Takes about 80 seconds.
#
#   scripts/watch_dialog.sh [BUILD_DIR]          (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/private_xvfb.sh
. scripts/demo_folder.sh

bash scripts/setup.sh xdotool imagemagick

build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMD_BUILD_APP=ON >/dev/null
cmake --build "$build" --target qmd318-updater qmd318-sim qmd318 >/dev/null

out=$root/$build/watch
demo=$out/demo
rm -rf "$out"
make_demo_folder "$demo" "QMD-318 ファームウェア アップデート" "Ver 2.10"

pids=()
xvfb_pid=
cleanup() {
  for pid in "${pids[@]}" $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_private_xvfb watch
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

"$build/sim/qmd318-sim" --link "$demo/dev/ttyACM0" --sysfs "$demo/sys" \
  --flash-out "$demo/flash.bin" --exit-on-close >"$demo/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$demo/dev/ttyACM0" ] && break; sleep 0.05; done

QMD318_SYSFS="$demo/sys" QMD318_DEVDIR="$demo/dev" \
  "$build/app/qmd318-updater" --dir "$demo" >"$out/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name . | head -1)
now() { date +%s.%N; }
# The filled part of the bar: the only large area in the selection colour.
filled() {
  import -window "$window" "$1" 2>/dev/null &&
    convert "$1" -fx '(b>0.6 && r<0.4 && g<0.7)?1:0' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# A message box is a second window of the program.
box_shown() { [ "$(xdotool search --onlyvisible --pid "$app_pid" --name . 2>/dev/null | wc -l)" -gt 1 ]; }

xdotool key --window "$window" Return  # focus is on Update
# The erase question: its default button is Yes.
for _ in $(seq 100); do
  box_shown && break
  sleep 0.1
done
sleep 0.3
xdotool key Return
start=$(now)

last=-1
moves=()
echo "watch: seconds  filled pixels"
for i in $(seq -w 1 240); do
  sleep 0.5
  pixels=$(filled "$out/frame-$i.png") || pixels=$last
  t=$(awk -v a="$start" -v b="$(now)" 'BEGIN {printf "%.1f", b - a}')
  if [ "$pixels" != "$last" ]; then
    echo "watch: $t  $pixels"
    moves+=("$t")
    last=$pixels
  fi
  # The success box: the update is over.
  box_shown && break
done
xdotool key Return  # the success box
sleep 1

printf '%s\n' "${moves[@]}" | awk '
  NR > 1 { gap = $1 - prev; if (gap > longest) longest = gap; sum += gap; n++ }
  { prev = $1 }
  END { if (n) printf "watch: the bar moved %d times, every %.1f s on average, longest still spell %.1f s\n", n, sum / n, longest }'
echo "watch: frames in $out"
[ -f "$demo/update.log" ] && echo "watch: last log line: $(tail -n 1 "$demo/update.log" | tr -d '\r')"
