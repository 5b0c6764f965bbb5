# Sourced by scripts/windows.sh: the checks of qmd318-updater.exe under a
# private Xvfb. Wine draws a window's controls inside its one X window, so
# qmd_window_probe.exe (tests/windows) tells where a control is and what it
# shows; xdotool clicks there for real (XTEST), as a user would.
#
# Uses from windows.sh: check, pids, scratch, root, build_win, start_logger,
# flash_holds_firmware; and these paths:
#   updater_exe  qmd318-updater.exe     probe_exe  qmd_window_probe.exe
#   english_dll, partial_dll, no_dialog_dll   resource libraries of the Linux build
. "$root/scripts/private_xvfb.sh"

gui_title="QMD-318 ファームウェア更新"

# gui_start: Xvfb, and a prefix whose fonts have Japanese glyphs for the
# dialog's "MS UI Gothic" and the boxes' Tahoma (IPAPGothic: proportional like
# both, so the template's texts fit as they were laid out); windows left unmanaged, so
# that Wine draws their captions and hides them at once without a window manager.
gui_start() {
  start_private_xvfb windows
  pids+=("$xvfb_pid")
  export QMD_GUI_DISPLAY=:$display
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"MS UI Gothic"="IPAPGothic"' '"Tahoma"="IPAPGothic"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' >"$scratch/gui.reg"
  timeout 60 wine reg import "$(windows_path "$scratch/gui.reg")" >/dev/null 2>&1
  screenshots=$build_win/screenshots
  mkdir -p "$screenshots"
}

gui_wine() { DISPLAY=$QMD_GUI_DISPLAY timeout "$1" wine "${@:2}"; }
probe() { gui_wine 300 "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
# click CAPTION ID [SECONDS [TRIES]]: waits for the enabled window and clicks
# its control, once X has had time to map a window that has just appeared;
# clicks again while the same control is still there (a click X lost).
# Update is clicked once: a second click would queue behind the update.
click() {
  local x y nx ny try
  read -r x y < <(probe point "$1" "$2" "${3:-10}") || { echo "windows: no control $2 in \"$1\"" >&2; return 1; }
  for try in $(seq "${4:-3}"); do
    sleep 0.4
    DISPLAY=$QMD_GUI_DISPLAY xdotool mousemove "$x" "$y" click 1
    [ "${4:-3}" -gt 1 ] || return 0
    sleep 0.6
    read -r nx ny < <(probe point "$1" "$2" 0) || return 0
    [ "$nx $ny" = "$x $y" ] || return 0
  done
  echo "windows: control $2 in \"$1\" is still there after $try clicks" >&2
  return 1
}
# shoot CAPTION FILE: a picture of the dialog alone; fails when it is blank.
# Wine draws the caption and the frame itself, so only the inside counts
# (below the caption, within the frame): a window without its controls
# shows one colour there.
shoot() {
  local window inside
  rm -f "$2"  # never a picture left by an earlier run
  window=$(DISPLAY=$QMD_GUI_DISPLAY xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$window" ] && DISPLAY=$QMD_GUI_DISPLAY timeout 30 import -window "$window" "$2" || return 1
  inside=$(convert "$2" -gravity south -crop 100%x75%+0+0 +repage -shave 8x8 -format '%k' info:)
  echo "windows: screenshot $2 ($(identify -format '%wx%h' "$2"), $inside colours inside)"
  [ "$inside" -gt 16 ]
}
# runs a copy of the dialog in DIR in the background; its exit status goes to DIR/status.
# The guard is for a dialog that hangs: the leg builds and runs its suites
# while the first dialog's update runs, and on a loaded machine that took
# over 300 s before its success box was answered.
start_dialog() {
  local dir=$1
  cp "$updater_exe" "$dir/"
  ( status=0; gui_wine 900 "$dir/qmd318-updater.exe" >"$dir/gui_out.txt" 2>"$dir/gui_err.txt" || status=$?
    echo "$status" >"$dir/status" ) &
  pids+=($!)
}
# closed_from_running DIR CAPTION ID: the dialog in DIR was still running
# when control ID was clicked, and ended then with 0 (a dialog that ends by
# itself at once would pass ended_with_0 alone).
closed_from_running() {
  [ ! -e "$1/status" ] && click "$2" "$3" && ended_with_0 "$1"
}
# waits up to 10 s for the dialog in DIR to end; its exit status must be 0
ended_with_0() {
  local _
  for _ in $(seq 100); do [ -s "$1/status" ] && break; sleep 0.1; done
  [ "$(cat "$1/status" 2>/dev/null)" = 0 ]
}

# dialog_logger DIR PORT INSTANCE: an emulated logger on COM<PORT> and the
# control file for a dialog in DIR. Its device record replaces the one before,
# so that discovery sees this logger alone.
logger_record='7&2f1e9c&0&1'  # the console update's, from windows.sh
dialog_logger() {
  local dir=$1 port=$2 instance=$3
  local key='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\Vid_1209&Pid_0318\'
  start_logger "$dir" "$port"
  printf '%s\r\n' "#TT $gui_title" '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' '#LG update.log' \
    >"$dir/Update318Mng.txt"
  timeout 60 wine reg delete "$key$logger_record" /f >/dev/null 2>&1 || true
  printf '%s\r\n' 'REGEDIT4' '' "[$key$instance\\Device Parameters]" "\"PortName\"=\"COM$port\"" \
    >"$scratch/logger_$port.reg"
  timeout 60 wine reg import "$(windows_path "$scratch/logger_$port.reg")" >/dev/null 2>&1
  logger_record=$instance
}

# The dialog's whole update, first: the dialog on an emulated logger of its
# own on COM12, found by discovery. Discovery counts every recorded port
# that opens, and Wine opens ports held elsewhere, so the record of the
# console update's COM5 (whose discovery is over: its port is open) goes
# before the dialog looks.
gui_update_start() {
  gui_dir="$scratch/ダイアログ 更新"
  local _
  for _ in $(seq 300); do grep -q 'しばらくお待ちください' "$win_dir/out.txt" 2>/dev/null && break; sleep 0.1; done
  dialog_logger "$gui_dir" 12 '7&dialog&0&1'
  start_dialog "$gui_dir"
  probe point "$gui_title" 1000 20 >/dev/null || true
  local caption
  caption=$(DISPLAY=$QMD_GUI_DISPLAY xdotool search --onlyvisible --name "^$gui_title\$" getwindowname 2>/dev/null | head -n 1) || true
  echo "windows: dialog caption \"$caption\", status line \"$(probe text "$gui_title" 1002)\""
  check "the dialog shows with the control file's title as caption" test "$caption" = "$gui_title"
  check "the keyboard focus starts on the Update button" probe focus "$gui_title" 1000
  check "the dialog's screenshot is not blank" shoot "$gui_title" "$screenshots/dialog.png"
  check "the dialog's Japanese texts have glyphs in its font" \
    probe glyphs "$gui_title" 1002
  check "the Update button's Japanese text has glyphs" probe glyphs "$gui_title" 1000
  check "the status line shows text 1000" test "$(probe text "$gui_title" 1002)" = \
    "QMD-318を1台だけUSB接続し、[アップデート]ボタンを押してください。"
  # Update, then Yes to the erase question (a box with the title as caption).
  gui_clicked=0
  gui_update_clicked=$(date +%s.%N)
  click "$gui_title" 1000 10 1 && click "$gui_title" 6 30 && gui_clicked=1
  check "Update and Yes clicked in the dialog" test "$gui_clicked" = 1
  # Notes when the success box shows (its OK is control 1 of an enabled
  # window with the title; the dialog's own Close is disabled till then).
  ( probe point "$gui_title" 1 240 >/dev/null && date +%s.%N >"$gui_dir/success_at" ) &
  pids+=($!)
  gui_watch=$!
}

# Midway: the window is asked to close (the taskbar's Close). During
# the update the framework's box 1015, captioned with the program's name,
# asks without holding up the writes; No leaves the update running to its
# end, and no box 1016 follows.
gui_update_close() {
  local asked= again=
  probe close "$gui_title" 1000 >/dev/null || true
  probe point qmd318-updater 7 10 >/dev/null && asked=$(probe statics qmd318-updater 7) || true
  check "box 1015's screenshot is not blank" shoot qmd318-updater "$screenshots/close_question.png"
  click qmd318-updater 7 || true
  probe point qmd318-updater 1 3 >/dev/null && again=shown || true
  check "closing during the update asks box 1015 with the program's name as caption" \
    grep -q '終了しますか？' <<<"$asked"
  check "No to box 1015 shows no box 1016" test -z "$again"
}

# At the end: the success box (OK); the dialog stays, as No was answered,
# and its Close ends it.
gui_update_finish() {
  local status=skipped last= text= seconds=
  wait "$gui_watch" 2>/dev/null || true
  if [ -s "$gui_dir/success_at" ]; then
    seconds=$(awk -v a="$gui_update_clicked" -v b="$(cat "$gui_dir/success_at")" 'BEGIN { printf "%.2f", b - a }')
    text=$(probe text "$gui_title" 1002) || true
    click "$gui_title" 1 && click "$gui_title" 1 && ended_with_0 "$gui_dir" && status=0
  fi
  last=$(tail -n 1 "$gui_dir/update.log" 2>/dev/null | tr -d '\r') || true
  echo "windows: the dialog's update: status line \"$text\", exit $status, last log line \"$last\"," \
    "${seconds:-?} s from the click on Update to the success box (ratio $(ratio "${seconds:-0}") to the floor)"
  check "the dialog's update succeeds and shows text 1005" test "$text" = "アップデート成功"
  check "the dialog ends by its Close after its update, with exit status 0" test "$status" = 0
  check "the dialog's log ends \"Update completed.\"" test "$last" = "Update completed."
  check "the emulated flash holds the firmware after the dialog's update" flash_holds_firmware "$gui_dir"
}

# The resource libraries of the Linux build beside a copy of the dialog
# behave as on Linux.
gui_library_checks() {
  local dir title=library
  # English: its layout and texts.
  dir=$scratch/english
  mkdir -p "$dir"
  printf '%s\r\n' "#TT $title" '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' '#LG update.log' >"$dir/Update318Mng.txt"
  cp "$english_dll" "$dir/QMD318UpdateRes.dll"
  start_dialog "$dir"
  probe point "$title" 1000 20 >/dev/null || true
  check "English library: the Update button reads \"Update\"" test "$(probe text "$title" 1000)" = Update
  check "English library: the status line is its text 1000" test "$(probe text "$title" 1002)" = \
    "Connect only one QMD-318 by USB and press [Update]."
  check "English library: screenshot" shoot "$title" "$screenshots/english.png"
  check "English library: Close ends the dialog with 0" closed_from_running "$dir" "$title" 1

  # Only some texts: the missing ones read empty, with no built-in fallback.
  # Without a control file the start shows box 1001 (absent: empty) with an
  # empty caption.
  dir=$scratch/partial
  mkdir -p "$dir"
  cp "$partial_dll" "$dir/QMD318UpdateRes.dll"
  start_dialog "$dir"
  local boxtext=unseen
  probe point "" 1 20 >/dev/null && { boxtext=$(probe statics "" 1) || boxtext=unseen; }
  check "partial library: box 1001 shows the empty text" test -z "$(tr -d '\n' <<<"$boxtext")"
  click "" 1 || true
  probe point "" 1000 10 >/dev/null || true
  check "partial library: the status line is its own text 1000" test "$(probe text "" 1002)" = \
    $'ライブラリの案内文\n二行目'
  check "partial library: Close ends the dialog with 0" closed_from_running "$dir" "" 1

  # No dialog 102: the program ends at once, and no window ever shows.
  dir=$scratch/no_dialog
  mkdir -p "$dir"
  printf '%s\r\n' "#TT $title" '#PV Ver 2.00' >"$dir/Update318Mng.txt"
  cp "$no_dialog_dll" "$dir/QMD318UpdateRes.dll"
  start_dialog "$dir"
  local windows=0 _
  for _ in $(seq 100); do
    [ -s "$dir/status" ] && break
    DISPLAY=$QMD_GUI_DISPLAY xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && windows=1
    sleep 0.1
  done
  echo "windows: library without dialog 102: exit $(cat "$dir/status" 2>/dev/null), window seen: $windows," \
    "stderr \"$(tr -d '\r' <"$dir/gui_err.txt")\""
  check "library without dialog 102: exit 0 without a window" \
    eval 'ended_with_0 "$dir" && [ "$windows" = 0 ]'

  # A file of that name that is no library: the built-in resources serve.
  dir=$scratch/not_a_library
  mkdir -p "$dir"
  printf '%s\r\n' "#TT $title" '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' '#LG update.log' >"$dir/Update318Mng.txt"
  echo "not a library" >"$dir/QMD318UpdateRes.dll"
  start_dialog "$dir"
  probe point "$title" 1000 20 >/dev/null || true
  check "not a library: the built-in Japanese texts show" test "$(probe text "$title" 1000)" = アップデート
  check "not a library: Close ends the dialog with 0" closed_from_running "$dir" "$title" 1
  check "not a library: standard error says why" grep -q 'using the built-in resources' "$dir/gui_err.txt"
}

# The session ends while the dialog asks whether to erase (after all else:
# the end of a session reaches every program in the prefix). The dialog
# refuses the end while its update runs, closes the question as No, stops
# the update, writes the log and ends.
gui_session_end_check() {
  local dir=$scratch/session_end refused=0 last=
  dialog_logger "$dir" 13 '7&session&0&1'
  start_dialog "$dir"
  if click "$gui_title" 1000 20 1 && probe point "$gui_title" 6 30 >/dev/null; then
    gui_wine 30 wineboot --end-session >/dev/null 2>&1 || refused=1
  fi
  last=$(tail -n 2 "$dir/update.log" 2>/dev/null | tr -d '\r' | paste -sd '|') || true
  echo "windows: the session ended during the erase question: end refused $refused, log ends \"$last\""
  check "the session's end during an update is refused" test "$refused" = 1
  check "the session's end stops the dialog's update: No, log written, exit 0" \
    eval 'ended_with_0 "$dir" && [ "$last" = "Update stopped by the user.|Update unsuccessful." ]'
}

# The session ends at block 20 of the dialog's update (past the erase
# answer): the end is refused without stopping, the update writes all 60
# blocks, and the flash holds the firmware.
gui_session_end_blocks_check() {
  local dir=$scratch/session_end_blocks refused=0 position=0 last= status=skipped _
  dialog_logger "$dir" 17 '7&blocks&0&1'
  start_dialog "$dir"
  if click "$gui_title" 1000 20 1 && click "$gui_title" 6 30; then
    for _ in $(seq 600); do
      position=$(probe progress "$gui_title" 1001) || position=0
      [ "${position:-0}" -ge 33 ] && break
      sleep 0.2
    done
    gui_wine 30 wineboot --end-session >/dev/null 2>&1 || refused=1
    # The success box (its OK is control 1 of an enabled window with the
    # title), then the dialog's own Close.
    probe point "$gui_title" 1 240 >/dev/null && click "$gui_title" 1 &&
      closed_from_running "$dir" "$gui_title" 1 && status=0
  fi
  last=$(tail -n 1 "$dir/update.log" 2>/dev/null | tr -d '\r') || true
  echo "windows: the session ended at block 20 (progress $position): end refused $refused," \
    "exit $status, log ends \"$last\", blocks: $(grep -c '^Sb_WriteFlash: .* OK\.' "$dir/update.log" 2>/dev/null)"
  check "the session's end past the erase answer is refused" test "$refused" = 1
  check "the session's end at block 20 lets the update finish: 60 blocks, \"Update completed.\"" \
    eval '[ "$status" = 0 ] && [ "$last" = "Update completed." ] &&
      [ "$(grep -c "^Sb_WriteFlash: .* OK\." "$dir/update.log")" = 60 ]'
  check "the emulated flash holds the firmware after the session's end at block 20" \
    flash_holds_firmware "$dir"
}

# about_1_5_times SMALL.png LARGE.png: prints the sizes and their ratio;
# fails unless the large picture is about 1.5 times the small one each way.
about_1_5_times() {
  local small large ratio
  small=$(identify -format '%w %h' "$1" 2>/dev/null) || true
  large=$(identify -format '%w %h' "$2" 2>/dev/null) || true
  ratio=$(awk -v s="$small" -v l="$large" 'BEGIN { split(s, a); split(l, b);
    if (a[1] > 0 && a[2] > 0) printf "%.2f %.2f", b[1] / a[1], b[2] / a[2] }')
  echo "windows: $(basename "$2") is ${large/ /x} px against ${small/ /x} px for $(basename "$1") (ratio ${ratio:-?})"
  awk -v r="$ratio" 'BEGIN { split(r, x); exit !(x[1] > 1.35 && x[1] < 1.65 && x[2] > 1.3 && x[2] < 1.7) }'
}

# Last, the DPI: a dialog at 96 DPI told that its monitor now has 144 (as
# when it is dragged to another monitor) lays itself out again at that
# size; then, at 150 % for the programs started from then on, the dialog is
# laid out in its font at that size, not an enlarged picture of the 96 DPI
# one: about 1.5 times its size, its texts drawn at the size.
gui_dpi_check() {
  local dir=$scratch/dpi_changed
  mkdir -p "$dir"
  printf '%s\r\n' "#TT $gui_title" '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' '#LG update.log' \
    >"$dir/Update318Mng.txt"
  start_dialog "$dir"
  probe point "$gui_title" 1000 20 >/dev/null || true
  probe dpi "$gui_title" 1000 144 >/dev/null || true
  sleep 0.5
  check "DPI change to 144: the dialog's screenshot is not blank" \
    shoot "$gui_title" "$screenshots/dialog_dpi_changed.png"
  check "DPI change to 144: the dialog lays itself out about 1.5 times as large" \
    about_1_5_times "$screenshots/dialog.png" "$screenshots/dialog_dpi_changed.png"
  check "DPI change to 144: Close ends the dialog with 0" closed_from_running "$dir" "$gui_title" 1

  dir=$scratch/dpi150
  mkdir -p "$dir"
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Control Panel\Desktop]' '"LogPixels"=dword:00000090' \
    '' '[HKEY_CURRENT_CONFIG\Software\Fonts]' '"LogPixels"=dword:00000090' >"$scratch/dpi.reg"
  timeout 60 wine reg import "$(windows_path "$scratch/dpi.reg")" >/dev/null 2>&1
  printf '%s\r\n' "#TT $gui_title" '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' '#LG update.log' \
    >"$dir/Update318Mng.txt"
  start_dialog "$dir"
  probe point "$gui_title" 1000 20 >/dev/null || true
  check "at 150 %: the dialog's screenshot is not blank" shoot "$gui_title" "$screenshots/dialog_150.png"
  check "at 150 %: the Update button's Japanese text has glyphs" probe glyphs "$gui_title" 1000
  check "at 150 %: the dialog is laid out about 1.5 times as large" \
    about_1_5_times "$screenshots/dialog.png" "$screenshots/dialog_150.png"
  check "at 150 %: Close ends the dialog with 0" closed_from_running "$dir" "$gui_title" 1
}
