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
# build-win/qmd318-updater-VERSION-windows-x86_64.zip (scripts/windows_zip.sh),
# checking its one top folder, its files and SHA256SUMS. The whole update and
# --all keep their history (SQLite compiled in from Debian's source package,
# kept in ~/.cache/qmd318-updater/sqlite3), read back by qmd318.exe history.
# Prints "N passed, N failed" and exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/demo_folder.sh
. scripts/windows_gui.sh

# The SQLite source outlives the build folders (and the scratch HOME below).
export QMD_SQLITE_SOURCE=${QMD_SQLITE_SOURCE:-${XDG_CACHE_HOME:-$HOME/.cache}/qmd318-updater/sqlite3}
bash scripts/setup.sh --sqlite-source "$QMD_SQLITE_SOURCE" g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 googletest \
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev minisign \
  xvfb xdotool imagemagick x11-utils fonts-ipafont-gothic

jobs=$(nproc)
build_win=$root/build-win
build_linux=$root/build

echo "windows: building qmd318.exe and qmd318-updater.exe in build-win/"
cmake -S . -B "$build_win" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQMD_BUILD_APP=OFF -DQMD_SQLITE_SOURCE="$QMD_SQLITE_SOURCE" >/dev/null
cmake --build "$build_win" -j "$jobs" --target qmd318 qmd318-updater qmd_window_probe qmd_english_dll
echo "windows: building qmd318 and qmd318-sim for Linux in build/"
if [ ! -f "$build_linux/CMakeCache.txt" ]; then
  cmake -S . -B "$build_linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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

# Only DLLs that every Windows has: the static build carries the C++ runtime
# (ws2_32: the static libgpg-error under libgcrypt imports it).
system_dlls_only() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
  echo "windows: $(basename "$1") imports: $(echo $dlls)"
  ! grep -viqE '^(kernel32|advapi32|msvcrt|shell32|user32|gdi32|comctl32|ole32|ws2_32)\.dll$' <<<"$dlls"
}
check "qmd318.exe imports only system DLLs" system_dlls_only "$exe"
check "qmd318-updater.exe imports only system DLLs" system_dlls_only "$updater_exe"

# What Explorer and the loader read from the executables: the version
# resource, the icon Explorer shows (the first one) and the manifest.
version=$(sed -n 's/^project(qmd318_updater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
windows_resources() {
  local file=$1 description=$2 kind=$3 rc manifest types
  rc=$(x86_64-w64-mingw32-windres -O rc -i "$file" 2>/dev/null | tr -d '\r')
  # objdump's resource tree: each type (indent 3), the names below it (indent 5).
  types=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n '/\.rsrc Resource Directory section/,/Resources start/p' |
    awk '{ id = $4; sub(/,$/, "", id) }
         /^[0-9a-f]+   Entry: ID/ { if (t) print t names; t = id; names = "" }
         /^[0-9a-f]+     Entry: ID/ { names = names (names ? "," : " names ") id }
         END { if (t) print t names }' | paste -sd ';')
  manifest=$(python3 -c 'import re, sys
found = re.search(rb"<\?xml[^<]*<assembly .*?</assembly>", open(sys.argv[1], "rb").read(), re.S)
print(found.group().decode() if found else "")' "$file")
  echo "windows: $(basename "$file") resource types (objdump -p): $types"
  echo "windows:   first group icon (windres -O rc): $(grep -m1 'RT_GROUP_ICON' <<<"$rc")"
  grep -E 'VALUE "(CompanyName|FileDescription|FileVersion|ProductName|ProductVersion)"' <<<"$rc" |
    sed 's/^ */windows:   /'
  grep -oE '<(dpiAware|dpiAwareness|activeCodePage) [^>]*>[^<]*|requestedExecutionLevel level="[^"]*"|supportedOS Id="[^"]*"|Microsoft.Windows.Common-Controls' <<<"$manifest" |
    sed 's/ xmlns="[^"]*"//; s/^/windows:   manifest: /'
  # RT_ICON 3, RT_GROUP_ICON 14 (the first one 128), RT_VERSION 16, RT_MANIFEST 24.
  grep -q '^0x000003 names' <<<"${types//;/$'\n'}" &&
    grep -q '^0x00000e names 0x000080' <<<"${types//;/$'\n'}" &&
    grep -q '^0x000010 names' <<<"${types//;/$'\n'}" &&
    grep -q '^0x000018 names 0x000001' <<<"${types//;/$'\n'}" &&
    [ "$(grep -m1 'RT_GROUP_ICON' <<<"$rc" | cut -d' ' -f1)" = 128 ] &&
    grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$rc" &&
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$rc" &&
    grep -q 'VALUE "CompanyName", "Norvale Instruments"' <<<"$rc" &&
    grep -q "VALUE \"FileDescription\", \"$description\"" <<<"$rc" &&
    grep -q 'VALUE "ProductName", "QMD-318 firmware updater"' <<<"$rc" &&
    grep -q '>true/pm</dpiAware>' <<<"$manifest" &&
    grep -q '>PerMonitorV2, PerMonitor</dpiAwareness>' <<<"$manifest" &&
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" &&
    grep -q '>UTF-8</activeCodePage>' <<<"$manifest" &&
    [ "$(grep -c 'supportedOS Id=' <<<"$manifest")" -eq 4 ] &&
    if [ "$kind" = dialog ]; then grep -q Microsoft.Windows.Common-Controls <<<"$manifest"
    else ! grep -q Microsoft.Windows.Common-Controls <<<"$manifest"; fi
}
check "qmd318.exe carries its version, icon 128 and manifest" \
  windows_resources "$exe" "QMD-318 firmware updater (command line)" console
check "qmd318-updater.exe carries its version, icon 128 and manifest" \
  windows_resources "$updater_exe" "QMD-318 firmware updater" dialog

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

# wait_for FILE PATTERN SECONDS: until FILE holds a line matching PATTERN; fails after SECONDS
wait_for() {
  local _
  for _ in $(seq $(($3 * 10))); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "windows: \"$2\" did not show in $1 within $3 s" >&2
  return 1
}

# waits up to 10 s for a path to appear
await() {
  local _
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "windows: $1 did not appear" >&2
  return 1
}

# An emulated logger on COM<n>, recorded in the registry for the logger's IDs.
# start_logger DIR PORT [SIM OPTION...]: the folder gets the control file and firmware.
start_logger() {
  local dir=$1 port=$2
  make_demo_folder "$dir" "QMD-318 firmware update" "Ver 2.00"
  "$sim" --link "$dir/dev/ttyACM0" --flash-out "$dir/flash.bin" --exit-on-close "${@:3}" \
    >"$dir/sim.log" 2>&1 &
  pids+=($!)
  await "$dir/dev/ttyACM0"
  ln -sfn "$(readlink -f "$dir/dev/ttyACM0")" "$dosdevices/com$port"
}

# The whole update, Windows and Linux side by side, each on its own emulated
# logger: the log files must be the same bytes. It runs in the background of
# the rest of the leg.
win_dir="$scratch/更新 フォルダ"
# The whole update's history, named by a path beyond the ANSI code page.
win_history="$scratch/履歴 フォルダ/history.db"
lin_dir=$scratch/linux
stop_dir=$scratch/stopped
start_logger "$win_dir" 5
make_demo_folder "$lin_dir" "QMD-318 firmware update" "Ver 2.00"
"$sim" --link "$lin_dir/dev/ttyACM0" --sysfs "$lin_dir/sys" --flash-out "$lin_dir/flash.bin" \
  --exit-on-close >"$lin_dir/sim.log" 2>&1 &
pids+=($!)
await "$lin_dir/dev/ttyACM0"
# The logger's place on the hubs, as Windows records it for the instance.
win_location='Port_#0005.Hub_#0001'
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\7&2f1e9c&0&1]' \
  "\"LocationInformation\"=\"$win_location\"" \
  '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\7&2f1e9c&0&1\Device Parameters]' \
  '"PortName"="COM5"' >"$scratch/logger.reg"
wine reg import "$(windows_path "$scratch/logger.reg")" >/dev/null 2>&1

ports_location() {
  local listing
  listing=$(timeout 60 wine "$exe" ports 2>&1 | tr -d '\r')
  echo "windows: qmd318.exe ports: $(grep '^COM5' <<<"$listing")"
  grep -qE "^COM5"$'\t'".*"$'\t'"usb:$win_location(\$|"$'\t'")" <<<"$listing"
}
check "qmd318.exe ports shows the recorded USB location" ports_location
slash_help() {
  local slash help status=0
  slash=$(timeout 60 wine "$exe" '/?' 2>&1) || status=$?
  help=$(timeout 60 wine "$exe" --help 2>&1) || true
  echo "windows: qmd318.exe /?: exit $status, $(wc -l <<<"$slash") lines, first \"$(head -n 1 <<<"$slash" | tr -d '\r')\""
  [ "$status" -eq 0 ] && [ -n "$help" ] && [ "$slash" = "$help" ]
}
check "qmd318.exe /? shows the --help text" slash_help

# By its location, and recording a trace.
echo "windows: whole update under Wine: qmd318.exe update --yes --dir \"$(windows_path "$win_dir")\"" \
  "--port usb:$win_location --trace update.jsonl --history \"$(windows_path "$win_history")\""
(
  start=$(date +%s.%N)
  status=0
  timeout 300 wine "$exe" update --yes --dir "$(windows_path "$win_dir")" --port "usb:$win_location" \
    --trace "$(windows_path "$win_dir/update.jsonl")" --history "$(windows_path "$win_history")" \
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

# Once the dialog's discovery is over (its record goes), in the background:
# a dry run that picks one of three loggers by its USB location, then
# --all on the other two. Their records are the only ones discovery sees.
multi_dir=$scratch/multi
multi_key='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\8&multi&0&'
dry_location='Port_#0003.Hub_#0003'
multi_start() {
  start_logger "$multi_dir/a" 14
  start_logger "$multi_dir/b" 15
  start_logger "$multi_dir/dry" 16 --summary "$multi_dir/dry/summary.txt"
  local n lines=('REGEDIT4' '')
  for n in 1 2 3; do
    lines+=("[$multi_key$n]" "\"LocationInformation\"=\"Port_#000$n.Hub_#0003\""
      "[$multi_key$n\\Device Parameters]" "\"PortName\"=\"COM$((13 + n))\"")
  done
  printf '%s\r\n' "${lines[@]}" >"$scratch/multi.reg"
  timeout 60 wine reg delete "HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\\$logger_record" \
    /f >/dev/null 2>&1 || true
  timeout 60 wine reg import "$(windows_path "$scratch/multi.reg")" >/dev/null 2>&1
  (
    status=0
    timeout 60 wine "$exe" update --dry-run --port "usb:$dry_location" --dir "$(windows_path "$multi_dir/dry")" \
      >"$multi_dir/dry/out.txt" 2>"$multi_dir/dry/err.txt" || status=$?
    echo "$status" >"$multi_dir/dry/status"
    timeout 60 wine reg delete "${multi_key}3" /f >/dev/null 2>&1
    status=0
    timeout 300 wine "$exe" update --all --yes --dir "$(windows_path "$multi_dir/a")" \
      >"$multi_dir/a/out.txt" 2>"$multi_dir/a/err.txt" || status=$?
    echo "$status" >"$multi_dir/all_status"
    timeout 60 wine reg delete "${multi_key}1" /f >/dev/null 2>&1
    timeout 60 wine reg delete "${multi_key}2" /f >/dev/null 2>&1
  ) &
  pids+=($!)
  multi_run=$!
}

multi_checks() {
  wait "$multi_run" || true
  local dry_status all_status _
  dry_status=$(cat "$multi_dir/dry/status" 2>/dev/null) || true
  all_status=$(cat "$multi_dir/all_status" 2>/dev/null) || true
  for _ in $(seq 50); do [ -s "$multi_dir/dry/summary.txt" ] && break; sleep 0.1; done
  echo "windows: qmd318.exe update --dry-run --port usb:$dry_location: exit $dry_status," \
    "\"$(grep '^Port:' "$multi_dir/dry/out.txt" | tr -d '\r')\"; the logger's summary:" \
    "$(head -n 2 "$multi_dir/dry/summary.txt" 2>/dev/null | paste -sd '|')"
  check "--dry-run exits 0 and picks the logger at its USB location" \
    eval '[ "$dry_status" = 0 ] && grep -q "^Port: .*COM16 (port 16)" "$multi_dir/dry/out.txt"'
  # No erase (command c5 without data) and no block reached the logger.
  check "--dry-run neither erases nor writes the logger" \
    eval 'grep -qx "commands:[0-9a-f ]*" "$multi_dir/dry/summary.txt" &&
      ! grep -q "^commands:.* c5" "$multi_dir/dry/summary.txt" &&
      grep -qx "blocks:" "$multi_dir/dry/summary.txt" && [ ! -e "$multi_dir/dry/update.log" ]'
  local logs
  logs=$(cd "$multi_dir/a" && ls update*.log 2>/dev/null | paste -sd ' ')
  echo "windows: qmd318.exe update --all --yes on COM14 and COM15: exit $all_status, logs: $logs"
  check "update --all on two loggers exits 0 with a log each" \
    eval '[ "$all_status" = 0 ] && [ "$logs" = "update-COM14.log update-COM15.log" ] &&
      [ "$(tail -n 1 "$multi_dir/a/update-COM14.log" | tr -d "\r")" = "Update completed." ] &&
      [ "$(tail -n 1 "$multi_dir/a/update-COM15.log" | tr -d "\r")" = "Update completed." ]'
  check "update --all: the first emulated flash holds the firmware" flash_holds_firmware "$multi_dir/a"
  check "update --all: the second emulated flash holds the firmware" flash_holds_firmware "$multi_dir/b"
  # Both updates of the one run wrote the history under %LOCALAPPDATA% at once.
  check "update --all kept both updates in the history under %LOCALAPPDATA%" \
    history_shows default " COM14 .* completed +- +60/60 " " COM15 .* completed +- +60/60 "
  if [ "$all_status" != 0 ] || [ "$dry_status" != 0 ]; then
    cat "$multi_dir/dry/err.txt" "$multi_dir/a/out.txt" "$multi_dir/a/err.txt" >&2 || true
  fi
}

# The dialog, while the updates run: its own update (finished further down),
# then the resource libraries.
gui_begun=$(date +%s.%N)
gui_start
gui_update_start
multi_start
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
# On the private display: the dialog suites open real windows (their caption is
# not the one the dialog checks above look for).
QMD_WINE_PORTS=1 DISPLAY=$QMD_GUI_DISPLAY timeout 300 wine "$tests_exe" >"$scratch/suites.txt" 2>&1 || suite_status=$?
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
# Every skip is named. Under CI (CI=true) one that is not on this list fails
# the leg: the set-up installs everything the suites need.
declare -A allowed_skips=(
  [Win32Port.SecondOpenIsDeniedUntilTheFirstCloses]="Wine lets a second program open a port unshared; only Windows refuses it"
)
skipped_tests=$(tr -d '\r' <"$scratch/suites.txt" |
  sed -n 's/^\[  SKIPPED \] \([A-Za-z0-9_/.]*\)\( (.*\)\?$/\1/p' | sort -u)
for name in $skipped_tests; do
  why=${allowed_skips[$name]:-}
  echo "windows:   skipped: $name${why:+ (allowed: $why)}"
  if [ -z "$why" ] && [ "${CI:-}" = true ]; then
    failed=$((failed + 1))
    echo "windows: FAILED: $name skipped under CI, and it is not on the allowed list" >&2
  fi
done

# Ctrl-C twice during the blocks: the update stops at its next write, the log
# ends "Update unsuccessful." and the program exits 130.
stopped_run() {
  start_logger "$stop_dir" 6
  # Discovery would find two loggers (COM5 of the whole update, which Wine
  # lets a second program open, and this one), so this run names its port.
  wine "$exe" update --yes --dir "$(windows_path "$stop_dir")" --port COM6 \
    >"$stop_dir/out.txt" 2>"$stop_dir/err.txt" &
  local pid=$! status=0
  # Into the blocks (the first progress line of the writing, on stderr), then the
  # second Ctrl-C once the first one's warning is out.
  if ! wait_for "$stop_dir/err.txt" '/60 ブロック' 60 || ! kill -INT "$pid" ||
     ! wait_for "$stop_dir/err.txt" 'もう一度 Ctrl-C' 30; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    cat "$stop_dir/out.txt" "$stop_dir/err.txt" >&2 || true
    return 1
  fi
  kill -INT "$pid"
  ( sleep 30; kill "$pid" 2>/dev/null ) &
  local watchdog=$!
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  local tail
  tail=$(tail -n 2 "$stop_dir/update.log" 2>/dev/null | tr -d '\r' | paste -sd '|')
  echo "windows: Ctrl-C twice: exit $status, last log lines \"$tail\""
  [ "$status" -eq 130 ] && [ "$tail" = "Update stopped by the user.|Update unsuccessful." ]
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

trace_readable() {
  local status=0
  [ -s "$win_dir/update.jsonl" ] || { echo "windows: no trace written" >&2; return 1; }
  "$qmd318" trace show "$win_dir/update.jsonl" >"$win_dir/trace_show.txt" 2>&1 || status=$?
  echo "windows: qmd318 trace show (Linux) of the Wine update's trace: exit $status," \
    "$(stat -c %s "$win_dir/update.jsonl") bytes; $(head -n 3 "$win_dir/trace_show.txt" | paste -sd '|')"
  # The whole update is in it: 60 blocks, no failed exchange, every pause kept.
  [ "$status" -eq 0 ] &&
    grep -q '^  blocks 0x3c to 0x01 (60) ' "$win_dir/trace_show.txt" &&
    grep -qx 'failed:    no exchange (the last one was answered as the update needs)' "$win_dir/trace_show.txt" &&
    grep -qx 'pauses:    every pause of the timing contract was kept' "$win_dir/trace_show.txt" &&
    [ "$(grep -c '^  block 0x' "$win_dir/trace_show.txt")" -eq 60 ] ||
    { cat "$win_dir/trace_show.txt" >&2; return 1; }
}
# history_shows FILE|default PATTERN...: qmd318.exe history (of --history FILE,
# else the one under %LOCALAPPDATA%) lists a line matching each PATTERN, and
# history verify finds the hash chain whole.
history_shows() {
  local file=$1 where=() listing verify status=0 verify_status=0 pattern
  shift
  [ "$file" = default ] || where=(--history "$(windows_path "$file")")
  [ "$file" != default ] || ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/qmd318-updater/history.db >/dev/null || return 1
  listing=$(timeout 60 wine "$exe" history "${where[@]}" 2>&1 | tr -d '\r') || status=$?
  verify=$(timeout 60 wine "$exe" history verify "${where[@]}" 2>&1 | tr -d '\r') || verify_status=$?
  echo "windows: qmd318.exe history ($file): exit $status, $(grep -c . <<<"$listing") rows;" \
    "verify: exit $verify_status, \"$verify\""
  sed 's/^/windows:   /' <<<"$listing"
  [ "$status" -eq 0 ] && [ "$verify_status" -eq 0 ] || return 1
  for pattern in "$@"; do grep -qE -- "$pattern" <<<"$listing" || return 1; done
}
check "the Wine update wrote its history: qmd318.exe history shows it completed, verify finds the chain whole" \
  history_shows "$win_history" " COM5 +usb:$win_location .* Ver 2\.00 .* completed +- +60/60 "
check "the Wine update's --trace holds the whole update: 60 blocks, no failure, every pause kept" trace_readable
multi_checks

gui_update_finish
gui_session_end_check
gui_session_end_blocks_check
gui_dpi_check

echo "windows: packing the ZIP (scripts/windows_zip.sh)"
zip_file=$(bash scripts/windows_zip.sh "$build_win" | tail -n 1)
zip_top=qmd318-updater-$version
zip_holds() {  # zip_holds ZIP FILE...: exactly these files, all in the one top folder
  python3 -c 'import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
top = sys.argv[2]
files = sorted(n for n in names if not n.endswith("/"))
outside = [n for n in names if n.split("/")[0] != top]
want = sorted(top + "/" + f for f in sys.argv[3:])
print(f"windows: the ZIP: {len(files)} files, {len(outside)} outside {top}/ {outside}")
sys.exit(files != want or bool(outside))' "$1" "$zip_top" "${@:2}"
}
check "the ZIP holds one folder $zip_top with README.txt, COPYRIGHT.txt, the format documents, the journal page, english\\QMD318UpdateRes.dll and both programs" \
  zip_holds "$zip_file" README.txt COPYRIGHT.txt docs/report-format.md docs/report-schema.json \
  docs/trace-format.md docs/journal.md english/QMD318UpdateRes.dll qmd318-updater.exe qmd318.exe
zip_sums() {  # SHA256SUMS beside the ZIP names it alone and holds its hash
  local sums
  sums=$(dirname "$zip_file")/SHA256SUMS
  echo "windows: SHA256SUMS: $(cat "$sums" 2>/dev/null)"
  [ "$(wc -l <"$sums")" = 1 ] && (cd "$(dirname "$zip_file")" && sha256sum -c --strict SHA256SUMS >/dev/null)
}
check "SHA256SUMS beside the ZIP checks with sha256sum -c" zip_sums
zip_readme() {
  python3 - "$zip_file" "$english_dll" "$zip_top" "$version" packaging/linux/copyright <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
top = sys.argv[3]
text = z.read(top + "/README.txt")
dll = z.read(top + "/english/QMD318UpdateRes.dll")
copyright = z.read(top + "/COPYRIGHT.txt")
lines = text.split(b"\n")
crlf = all(l.endswith(b"\r") for l in lines[:-1]) and lines[-1] == b""
words = ["qmd318 update", "--all", "--watch", "--trace", "--dry-run", "--report", "--port usb:",
         "qmd318 convert", "qmd318 ports", "qmd318 trace show", "english\\QMD318UpdateRes.dll",
         "SmartScreen", "qmd318-updater " + sys.argv[4], "language of Windows' user interface is not Japanese"]
missing = [w for w in words if w.encode() not in text]
same = dll == open(sys.argv[2], "rb").read()
# The Debian package's copyright, with the line ends Notepad shows.
licence = copyright == open(sys.argv[5], "rb").read().replace(b"\n", b"\r\n")
print(f"windows: README.txt: {len(lines) - 1} lines, CR LF: {crlf}, missing: {missing or 'none'};"
      f" english\\QMD318UpdateRes.dll: {len(dll)} bytes, PE: {dll[:2] == b'MZ'},"
      f" the Linux build's bytes: {same}; COPYRIGHT.txt the package's copyright: {licence}")
sys.exit(0 if crlf and not missing and dll[:2] == b"MZ" and same and licence else 1)
PY
}
check "the ZIP's README.txt has CR LF, the version, the languages and every command; its English library is the Linux build's; COPYRIGHT.txt is the package's" \
  zip_readme
echo "windows: $(basename "$zip_file"): $(stat -c %s "$zip_file") bytes; unstripped:" \
  "qmd318.exe $(stat -c %s "$exe") bytes, qmd318-updater.exe $(stat -c %s "$updater_exe") bytes"
python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(f"windows:   in the ZIP: {i.filename} {i.file_size} bytes ({i.compress_size} packed)")' "$zip_file"

# Signed packages under Wine: a portable copy of qmd318.exe with trusted-keys
# beside it (and one without), the packages signed by the real minisign.
signed=$scratch/signed
mkdir -p "$signed/trusting/trusted-keys" "$signed/plain" "$signed/keys"
cp "$exe" "$signed/trusting/qmd318.exe"
cp "$exe" "$signed/plain/qmd318.exe"
minisign -G -W -p "$signed/keys/maker.pub" -s "$signed/keys/maker.key" </dev/null >/dev/null
minisign -G -W -p "$signed/keys/other.pub" -s "$signed/keys/other.key" </dev/null >/dev/null
cp "$signed/keys/maker.pub" "$signed/trusting/trusted-keys/"
signed_package() {  # signed_package NAME KEY|none [CHANGE]: a package, signed, then changed
  local dir=$signed/$1
  mkdir -p "$dir"
  printf '#TT signed\r\n#PV Ver 2.00\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n' >"$dir/Update318Mng.txt"
  head -c 98304 /dev/urandom >"$dir/fw.bin"
  "$qmd318" package manifest "$dir" --sequence 12 >/dev/null
  [ "$2" = none ] || minisign -S -s "$signed/keys/$2.key" -m "$dir/Update318Pkg.json" -t "maker" </dev/null >/dev/null
  [ "${3:-}" != firmware ] || printf 'x' >>"$dir/fw.bin"
}
signed_row() {  # signed_row COPY PACKAGE STATUS TEXT: qmd318.exe package verify says TEXT, exits STATUS
  local status=0 out
  out=$(timeout 60 wine "$signed/$1/qmd318.exe" package verify "$(windows_path "$signed/$2")" 2>/dev/null) || status=$?
  out=$(printf '%s' "$out" | tr -d '\r')
  echo "windows: $1 copy, package $2: exit $status, $out"
  [ "$status" = "$3" ] && [[ "$out" == *"$4"* ]]
}
signed_package valid maker
signed_package changed maker firmware
signed_package untrusted other
signed_package bare none
check "signed package, trusted key: accepted" signed_row trusting valid 0 "signed by key"
check "signed package, firmware changed: refused, names the file" signed_row trusting changed 1 "fw.bin differs"
check "signed by a key not trusted: refused" signed_row trusting untrusted 1 "which is not trusted"
check "no signature with a key trusted: refused" signed_row trusting bare 1 "not signed"
check "no key installed, signed: accepted unchecked" signed_row plain valid 0 "not checked"
check "no key installed, unsigned: accepted" signed_row plain bare 0 "unsigned"
signed_update_refused() {  # refused before any port: the named port does not even exist
  local status=0
  timeout 60 wine "$signed/trusting/qmd318.exe" update --yes --port COM99 \
    --dir "$(windows_path "$signed/changed")" >"$signed/update.out" 2>&1 || status=$?
  echo "windows: qmd318.exe update of a changed signed package: exit $status," \
    "\"$(tr -d '\r' <"$signed/update.out" | paste -sd '|')\""
  [ "$status" = 1 ] && grep -q "differs from the signed one" "$signed/update.out" &&
    grep -q "Update package refused: the firmware fw.bin differs" "$signed/changed/update.log"
}
check "update of a changed signed package is refused before the port; its log says why" signed_update_refused

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
