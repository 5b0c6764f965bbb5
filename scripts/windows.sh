#!/usr/bin/env bash
# The Windows leg: cross-builds qmd318.exe, qmd318-updater.exe and the
# Windows suites with mingw-w64, checks that the executables import only
# Windows system DLLs,
# runs the suites under Wine against COM ports mapped to pseudo-terminals and
# device records in the registry, runs one whole update of the emulated logger
# (qmd318-sim, built for Linux) through qmd318.exe, one stopped by Ctrl-C and
# one answered on a console; drives the Win32 dialog under a private Xvfb
# (scripts/windows_gui.sh): one whole update through it, screenshots in
# build-win/screenshots/, the resource libraries; and packs
# build-win/qmd318-*-windows-x86_64.zip.
# Prints "N passed, N failed" and exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/demo_folder.sh
. scripts/windows_gui.sh

bash scripts/setup.sh g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 googletest \
  xvfb xdotool imagemagick x11-utils fonts-ipafont-gothic

jobs=$(nproc)
build_win=$root/build-win
build_linux=$root/build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "windows: building qmd318.exe and qmd318-updater.exe in build-win/"
cmake -S . -B "$build_win" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQMD_BUILD_APP=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_win" -j "$jobs" --target qmd318 qmd318-updater qmd_window_probe
echo "windows: building qmd318 and qmd318-sim for Linux in build/"
if [ ! -f "$build_linux/CMakeCache.txt" ]; then
  cmake -S . -B "$build_linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$build_linux" -j "$jobs" --target qmd318 qmd318-sim \
  qmd_english_dll qmd_test_dll_partial qmd_test_dll_no_dialog

exe=$build_win/cli/qmd318.exe
tests_exe=$build_win/tests/windows/qmd_windows_tests.exe
sim=$build_linux/sim/qmd318-sim
qmd318=$build_linux/cli/qmd318
updater_exe=$build_win/app/win32/qmd318-updater.exe
probe_exe=$build_win/tests/windows/qmd_window_probe.exe
english_dll=$build_linux/resources/english/QMD318UpdateRes.dll
partial_dll=$build_linux/tests/resources/partial/QMD318UpdateRes.dll
no_dialog_dll=$build_linux/tests/resources/no_dialog/QMD318UpdateRes.dll

passed=0
failed=0
check() {  # check NAME COMMAND...: one counted check
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "windows: FAILED: $name" >&2
  fi
}

# Only DLLs that every Windows has: the static build carries the C++ runtime.
system_dlls_only() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
  echo "windows: $(basename "$1") imports: $(echo $dlls)"
  ! grep -viqE '^(kernel32|advapi32|msvcrt|shell32|user32|gdi32|comctl32|ole32)\.dll$' <<<"$dlls"
}
check "qmd318.exe imports only system DLLs" system_dlls_only "$exe"
check "qmd318-updater.exe imports only system DLLs" system_dlls_only "$updater_exe"

# A scratch Wine prefix, with a server of our own: quiet, and fast to start.
scratch=$(mktemp -d /tmp/qmd-windows.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Arguments and file names cross into Wine as UTF-8 (Japanese folder names).
export LC_ALL=C.UTF-8
mkdir -p "$HOME"
echo "windows: making a Wine prefix"
wineboot --init >"$scratch/wineboot.log" 2>&1
wineserver -w
wineserver -p >"$scratch/wineserver.log" 2>&1
dosdevices=$WINEPREFIX/dosdevices

windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# waits up to 10 s for a path to appear
await() {
  local _
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "windows: $1 did not appear" >&2
  return 1
}

# An emulated logger on COM<n>, recorded in the registry for the logger's IDs.
# start_logger DIR PORT: the folder gets the control file and firmware.
start_logger() {
  local dir=$1 port=$2
  make_demo_folder "$dir" "QMD-318 firmware update" "Ver 2.00"
  "$sim" --link "$dir/dev/ttyACM0" --flash-out "$dir/flash.bin" --exit-on-close \
    >"$dir/sim.log" 2>&1 &
  pids+=($!)
  await "$dir/dev/ttyACM0"
  ln -sfn "$(readlink -f "$dir/dev/ttyACM0")" "$dosdevices/com$port"
}

# The whole update, Windows and Linux side by side, each on its own emulated
# logger: the log files must be the same bytes. It runs in the background of
# the rest of the leg.
win_dir="$scratch/更新 フォルダ"
lin_dir=$scratch/linux
stop_dir=$scratch/stopped
start_logger "$win_dir" 5
make_demo_folder "$lin_dir" "QMD-318 firmware update" "Ver 2.00"
"$sim" --link "$lin_dir/dev/ttyACM0" --sysfs "$lin_dir/sys" --flash-out "$lin_dir/flash.bin" \
  --exit-on-close >"$lin_dir/sim.log" 2>&1 &
pids+=($!)
await "$lin_dir/dev/ttyACM0"
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\7&2f1e9c&0&1\Device Parameters]' \
  '"PortName"="COM5"' >"$scratch/logger.reg"
wine reg import "$(windows_path "$scratch/logger.reg")" >/dev/null 2>&1

echo "windows: whole update under Wine: qmd318.exe update --yes --dir \"$(windows_path "$win_dir")\""
(
  start=$(date +%s.%N)
  status=0
  timeout 300 wine "$exe" update --yes --dir "$(windows_path "$win_dir")" \
    >"$win_dir/out.txt" 2>"$win_dir/err.txt" || status=$?
  end=$(date +%s.%N)
  echo "$status $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" >"$win_dir/result"
) &
pids+=($!)
win_update=$!
(
  start=$(date +%s.%N)
  status=0
  QMD318_SYSFS=$lin_dir/sys QMD318_DEVDIR=$lin_dir/dev timeout 300 \
    "$qmd318" update --yes --dir "$lin_dir" >"$lin_dir/out.txt" 2>&1 || status=$?
  end=$(date +%s.%N)
  echo "$status $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" >"$lin_dir/result"
) &
pids+=($!)
lin_update=$!

# The dialog, while the updates run: its own update (finished further down),
# then the resource libraries.
gui_begun=$(date +%s.%N)
gui_start
gui_update_start
gui_library_checks
gui_update_close
echo "windows: the dialog's checks took $(awk -v a="$gui_begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s before its update's end"

# The suites are built while the updates run (those mostly wait on the logger).
echo "windows: building the Windows suites"
cmake --build "$build_win" -j "$jobs" --target qmd_windows_tests

# The suites, while the updates run: echo peers on COM7 and COM8, a folder on
# COM9 (CreateFileW is denied access, as for a port another program holds),
# /dev/null on COM10, nothing on COM11; device records from the .reg file.
python3 tests/windows/pty_peer.py "$dosdevices/com7" "$dosdevices/com8" >"$scratch/peer.log" 2>&1 &
pids+=($!)
mkdir -p "$scratch/held"
ln -sfn "$scratch/held" "$dosdevices/com9"
ln -sfn /dev/null "$dosdevices/com10"
rm -f "$dosdevices/com11"
await "$dosdevices/com8"
wine reg import "$(windows_path "$root/tests/windows/discovery_records.reg")" >/dev/null 2>&1
echo "windows: running the Windows suites under Wine"
suite_status=0
QMD_WINE_PORTS=1 timeout 300 wine "$tests_exe" >"$scratch/suites.txt" 2>&1 || suite_status=$?
suite_passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$scratch/suites.txt")
suite_failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$scratch/suites.txt")
suite_skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$scratch/suites.txt")
passed=$((passed + ${suite_passed:-0}))
failed=$((failed + ${suite_failed:-0}))
if [ "$suite_status" -ne 0 ] || [ -z "$suite_passed" ]; then
  grep -E '^\[  FAILED  \]|Failure|Expected|Actual|Which is' "$scratch/suites.txt" >&2 || tail -20 "$scratch/suites.txt" >&2
  [ -n "${suite_failed:-}" ] || failed=$((failed + 1))
fi
echo "windows: suites: ${suite_passed:-0} passed, ${suite_failed:-0} failed, ${suite_skipped:-0} skipped"
grep -A1 '^\[ RUN      \].*' "$scratch/suites.txt" | grep -B1 'Skipped' | sed -n 's/^\[ RUN      \] /windows:   skipped: /p' || true

# Ctrl-C twice during the blocks: the update stops at its next write, the log
# ends "Update unsuccessful." and the program exits 130.
stopped_run() {
  start_logger "$stop_dir" 6
  # Discovery would find two loggers (COM5 of the whole update, which Wine
  # lets a second program open, and this one), so this run names its port.
  wine "$exe" update --yes --dir "$(windows_path "$stop_dir")" --port COM6 \
    >"$stop_dir/out.txt" 2>"$stop_dir/err.txt" &
  local pid=$! status=0 _
  for _ in $(seq 150); do
    grep -q 'しばらくお待ちください' "$stop_dir/out.txt" 2>/dev/null && break
    sleep 0.1
  done
  sleep 3
  kill -INT "$pid"
  sleep 1
  kill -INT "$pid"
  ( sleep 30; kill "$pid" 2>/dev/null ) &
  local watchdog=$!
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  local last
  last=$(tail -n 1 "$stop_dir/update.log" 2>/dev/null | tr -d '\r')
  echo "windows: Ctrl-C twice: exit $status, last log line \"$last\""
  [ "$status" -eq 130 ] && [ "$last" = "Update unsuccessful." ] &&
    grep -q 'Press Ctrl-C again' "$stop_dir/err.txt"
}
check "Ctrl-C twice stops qmd318.exe" stopped_run

# On a console: the question shows in Japanese and takes the typed answer.
console_run() {
  local dir=$scratch/console status=0
  start_logger "$dir" 4
  python3 tests/windows/console_answer.py n "$dir/console.txt" \
    wine "$exe" update --dir "$(windows_path "$dir")" --port COM4 || status=$?
  echo "windows: console answer No: exit $status"
  [ "$status" -eq 1 ] && grep -q '続行しますか' "$dir/console.txt" &&
    grep -q '\[y/N\]' "$dir/console.txt" &&
    grep -q 'アップデート失敗' "$dir/console.txt" &&
    [ "$(tail -n 1 "$dir/update.log" | tr -d '\r')" = "Update unsuccessful." ]
}
check "a question on the console takes the typed answer" console_run

echo "windows: waiting for the whole updates"
wait "$win_update" || true
wait "$lin_update" || true
read -r win_status win_seconds <"$win_dir/result"
read -r lin_status lin_seconds <"$lin_dir/result"
floor=73.56
ratio() { awk -v t="$1" -v f="$floor" 'BEGIN { printf "%.3f", t / f }'; }
echo "windows: whole update against the protocol's floor of $floor s:" \
  "qmd318.exe under Wine exit $win_status in $win_seconds s (ratio $(ratio "$win_seconds"));" \
  "Linux qmd318 beside it exit $lin_status in $lin_seconds s (ratio $(ratio "$lin_seconds"))"
check "whole update under Wine exits 0" test "$win_status" -eq 0
check "Linux update exits 0" test "$lin_status" -eq 0
check "the two update logs are the same bytes" cmp "$win_dir/update.log" "$lin_dir/update.log"
# Against the firmware's own bytes from the generator, not the updater's conversion.
flash_holds_firmware() {
  local dir=$1
  for _ in $(seq 50); do [ -s "$dir/flash.bin" ] && break; sleep 0.1; done
  python3 scripts/make_firmware.py "$dir/again.mot" --window "$dir/window.bin" &&
    cmp -s "$dir/firmware.mot" "$dir/again.mot" &&
    cmp -s -i 36864:0 -n 61440 "$dir/flash.bin" "$dir/window.bin"
}
check "the emulated flash holds the firmware after the Wine update" flash_holds_firmware "$win_dir"
if [ "$win_status" -ne 0 ]; then
  cat "$win_dir/out.txt" "$win_dir/err.txt" "$win_dir/sim.log" >&2 || true
fi

gui_update_finish
gui_session_end_check

echo "windows: packing the ZIP"
(cd "$build_win" && cpack >/dev/null)
zip_file=$(ls "$build_win"/qmd318-*-windows-x86_64.zip)
zip_holds() {
  python3 -c 'import sys, zipfile; sys.exit(sorted(zipfile.ZipFile(sys.argv[1]).namelist()) != sys.argv[2:])' "$@"
}
check "the ZIP holds README.txt, qmd318-updater.exe and qmd318.exe" \
  zip_holds "$zip_file" README.txt qmd318-updater.exe qmd318.exe
echo "windows: $(basename "$zip_file"): $(stat -c %s "$zip_file") bytes; unstripped:" \
  "qmd318.exe $(stat -c %s "$exe") bytes, qmd318-updater.exe $(stat -c %s "$updater_exe") bytes"
python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(f"windows:   in the ZIP: {i.filename} {i.file_size} bytes ({i.compress_size} packed)")' "$zip_file"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
