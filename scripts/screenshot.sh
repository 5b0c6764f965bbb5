#!/usr/bin/env bash
# Shows the dialog on a private Xvfb display, saves a PNG of its window into
# the build folder, and prints the start-up time to the first painted window
# and the resident memory of the idle dialog.
#
#   scripts/screenshot.sh [BUILD_DIR] [RUNS] [LIBRARY]   (default build-app, 3 runs)
#
# With LIBRARY (a QMD318UpdateRes.dll, e.g. BUILD_DIR/resources/english/...)
# the program runs from a copy beside that library.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/private_xvfb.sh
. scripts/demo_folder.sh

build=${1:-build-app}
runs=${2:-3}
program=$build/app/qmd318-updater
[ -x "$program" ] || { echo "screenshot: build $program first" >&2; exit 1; }
shot=$build/qmd318-updater.png
if [ -n "${3:-}" ]; then
  beside=$build/screenshot-library
  rm -rf "$beside" && mkdir -p "$beside"
  cp "$program" "$beside/" && cp "$3" "$beside/QMD318UpdateRes.dll"
  program=$beside/qmd318-updater
  shot=$build/qmd318-updater-library.png
fi

demo=$build/screenshot-demo
make_demo_folder "$demo" "QMD-318 ファームウェア アップデート" "Ver 2.10"

xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
start_private_xvfb screenshot

now_ms() { date +%s%3N; }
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
