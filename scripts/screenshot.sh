#!/usr/bin/env bash
# Shows the dialog on a private Xvfb display, saves a PNG of its window into
# the build folder, and prints the start-up time to the first painted window
# and the resident memory of the idle dialog.
#
#   scripts/screenshot.sh [BUILD_DIR] [RUNS]     (default build-app, 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-app}
runs=${2:-3}
program=$build/app/qmd318-updater
[ -x "$program" ] || { echo "screenshot: build $program first" >&2; exit 1; }

demo=$build/screenshot-demo
mkdir -p "$demo"
printf '#TT QMD-318 ファームウェア アップデート\r\n#PV Ver 2.10\r\n#FK MOT\r\n#FN firmware.mot\r\n#LG update.log\r\n' \
  >"$demo/Update318Mng.txt"

display=
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "screenshot: no free display" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

now_ms() { date +%s%3N; }
shot=$build/qmd318-updater.png
startup=()
for run in $(seq "$runs"); do
  rm -f "$shot"
  start=$(now_ms)
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" --dir "$demo" --screenshot "$shot" \
    2>/dev/null &
  app_pid=$!
  until [ -s "$shot" ]; do
    kill -0 "$app_pid" 2>/dev/null || { echo "screenshot: the program ended" >&2; exit 1; }
    sleep 0.005
  done
  startup+=($(($(now_ms) - start)))
  if [ "$run" -eq "$runs" ]; then
    sleep 1  # idle
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status")
  fi
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  app_pid=
done

sorted=($(printf '%s\n' "${startup[@]}" | sort -n))
echo "screenshot: $shot"
echo "start-up to first painted window: ${startup[*]} ms (median ${sorted[$((runs / 2))]} ms)"
echo "idle resident memory (VmRSS): $rss kB"
