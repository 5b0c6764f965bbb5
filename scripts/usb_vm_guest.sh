#!/bin/sh
# The cases of the USB leg, run by busybox sh as root inside the guest that
# scripts/usb_vm.sh boots. The update package is in /pkg; each case works in
# a copy of it. Ends with "N passed, N failed".
set -u
passed=0
failed=0
G=/sys/kernel/config/usb_gadget
window_md5=$(cat /pkg/window.md5)

now() { cut -d' ' -f1 /proc/uptime; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }
say() { echo "usb_vm: $*"; }
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { # NAME COMMAND...: passes when the command succeeds
  name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
# Waits up to 10 s for a path to appear (or, with !, to go).
wait_path() {
  i=0
  while [ $i -lt 1000 ]; do
    if [ "$1" = "!" ]; then [ -e "$2" ] || return 0; else [ -e "$1" ] && return 0; fi
    usleep 10000
    i=$((i + 1))
  done
  return 1
}
fresh_package() { rm -rf "$1" && mkdir -p "$1" && cp /pkg/firmware.mot /pkg/Update318Mng.txt "$1/"; }
# The flash's sent window 0x9000-0x17FFF against the firmware's own bytes.
flash_matches() { [ "$(dd if="$1" bs=4096 skip=9 count=15 2>/dev/null | md5sum | cut -d' ' -f1)" = "$window_md5" ]; }

# A gadget 1209:0318 with the kernel's CDC-ACM function; its port is /dev/ttyGS<n>.
make_acm_gadget() { # NAME SERIAL
  d=$G/$1
  mkdir -p "$d/strings/0x409" "$d/configs/c.1" "$d/functions/acm.usb0"
  echo 0x1209 >"$d/idVendor"
  echo 0x0318 >"$d/idProduct"
  echo "$2" >"$d/strings/0x409/serialnumber"
  echo "QMD-318 (emulated)" >"$d/strings/0x409/product"
  ln -s "$d/functions/acm.usb0" "$d/configs/c.1/"
}
gadget_tty() { echo "/dev/ttyGS$(cat "$G/$1/functions/acm.usb0/port_num")"; }
plug() { echo "dummy_udc.$2" >"$G/$1/UDC"; }
unplug() { echo "" >"$G/$1/UDC"; }
stop() { for pid in "$@"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done; return 0; }
# Waits until the first of two processes has ended.
wait_either() { while kill -0 "$1" 2>/dev/null && kill -0 "$2" 2>/dev/null; do usleep 10000; done; }

say "init reached $(now) s after the kernel started"
modprobe dummy_hcd num=4 && modprobe usb_f_acm && modprobe usb_f_fs && modprobe cdc_acm ||
  fail "modules load"
mount -t configfs none /sys/kernel/config 2>/dev/null
/lib/systemd/systemd-udevd --daemon --resolve-names=late
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle

# --- discovery on the real /sys and /dev, and the package's udev rule -------
make_acm_gadget g0 QMD318-0001
sim0_tty=$(gadget_tty g0)
qmd318-sim --tty "$sim0_tty" >/tmp/sim0.out 2>&1 &
sim0=$!
t=$(now)
plug g0 0
if wait_path /dev/ttyACM0; then
  say "enumerated: /dev/ttyACM0 $(since "$t") s after the gadget was bound"
fi
udevadm settle
ports=$(LANG= LC_ALL= qmd318 ports 2>&1)
echo "$ports" | sed 's/^/    /'
check "ports finds COM1 /dev/ttyACM0 on the real sysfs (no language: built-in Japanese)" \
  sh -c 'echo "$1" | grep -q "^COM1[[:space:]]*/dev/ttyACM0[[:space:]]*空き"' - "$ports"
props=$(udevadm info -q property -n /dev/ttyACM0)
echo "$props" | grep -E '^(ID_MM_DEVICE_IGNORE|TAGS|CURRENT_TAGS|ID_SERIAL|ID_VENDOR_ID|ID_MODEL_ID)=' | sed 's/^/    /'
check "udev applied the package's rule (ID_MM_DEVICE_IGNORE=1, uaccess)" \
  sh -c 'echo "$1" | grep -qx "ID_MM_DEVICE_IGNORE=1" && echo "$1" | grep -q "^TAGS=.*:uaccess:"' - "$props"
mode=$(ls -l /dev/ttyACM0)
say "$mode; by-id: $(ls /dev/serial/by-id/ 2>/dev/null)"
check "the port is root:dialout 0660" sh -c 'echo "$1" | grep -q "^crw-rw---- .* root *dialout "' - "$mode"
denied=$(su -s /bin/sh nobody -c 'LANG=en_US.UTF-8 qmd318 ports' 2>&1)
echo "$denied" | sed 's/^/    /'
check "as nobody in English (the installed English library): permission denied with its hint" \
  sh -c 'echo "$1" | grep -q "ttyACM0[[:space:]]*permission denied" && echo "$1" | grep -q "may not open the logger" &&
    echo "$1" | grep -q "^resource library: .*/qmd318-updater/english/QMD318UpdateRes.dll"' - "$denied"

# --- the line settings at the device: CDC-ACM on FunctionFS -----------------
mkdir -p $G/gf/strings/0x409 $G/gf/configs/c.1 $G/gf/functions/ffs.acm /dev/ffs-acm
echo 0x1209 >$G/gf/idVendor
echo 0x0318 >$G/gf/idProduct
echo QMD318-FFS >$G/gf/strings/0x409/serialnumber
ln -s $G/gf/functions/ffs.acm $G/gf/configs/c.1/
mount -t functionfs acm /dev/ffs-acm
acm_ffs /dev/ffs-acm >/tmp/ffs.out 2>/tmp/ffs.log &
ffs=$!
i=0
while [ ! -s /tmp/ffs.out ] && [ $i -lt 500 ]; do usleep 10000; i=$((i + 1)); done
qmd318-sim --tty "$(head -n 1 /tmp/ffs.out)" >/tmp/simf.out 2>&1 &
simf=$!
plug gf 1
if wait_path /dev/ttyACM1; then
  udevadm settle
  fresh_package /work/line
  qmd318 update --dry-run --port /dev/ttyACM1 --dir /work/line >/tmp/dry.out 2>&1
  dry=$?
  sed 's/^/    /' /tmp/dry.out
  coding=$(grep '^first data at ' /tmp/ffs.log | head -n 1)
  say "the device saw $(awk '/^SET_LINE_CODING/ {c = $0} /^first data/ {print c; exit}' /tmp/ffs.log), then $coding"
  check "identified through FunctionFS at 19200 baud 8N2 (dry run exit $dry)" \
    sh -c '[ "$1" = 0 ] && [ "$2" = "first data at 19200 baud, 8 data bits, parity N, 2 stop bits" ]' - "$dry" "$coding"
  # The same request at 9600 baud 8N1: the logger hears garbage and cannot answer.
  stty -F /dev/ttyACM1 9600 cs8 -parenb -cstopb raw -echo
  (
    exec 3<>/dev/ttyACM1
    printf '\000' >&3
    usleep 100000
    printf '\001\065\000\000\000\066\000' >&3
    timeout 1 cat <&3 >/tmp/wrong.bin
  ) 2>/dev/null
  answer=$(od -An -tx1 -N3 /tmp/wrong.bin | tr -d ' \n')
  check "at 9600 baud 8N1 the bytes are garbled (answer '$answer')" \
    sh -c '[ "$1" != 013506 ] && grep -q "^garbled" /tmp/ffs.log' - "$answer"
else
  fail "the FunctionFS function was not bound by cdc_acm"
  sed 's/^/    acm_ffs: /' /tmp/ffs.out /tmp/ffs.log
  dmesg | tail -n 15 | sed 's/^/    /'
fi
grep -E '^(SET_|GET_|SEND_|request)' /tmp/ffs.log | uniq -c | sed 's/^/    /'
unplug gf
stop "$simf" "$ffs"
wait_path ! /dev/ttyACM1

# --- a bench of four on four controllers: every flash checked ----------------
# (also the whole update through the kernel's f_acm and its CDC descriptors)
stop "$sim0"
sims=
for n in 0 1 2 3; do
  [ $n = 0 ] || make_acm_gadget g$n QMD318-000$((n + 1))
  qmd318-sim --tty "$(gadget_tty g$n)" --flash-out /tmp/flash$n.bin >/tmp/sim$n.out 2>&1 &
  sims="$sims $!"
  [ $n = 0 ] || plug g$n $n
done
for n in 1 2 3; do wait_path /dev/ttyACM$n; done
udevadm settle
say "bench: $(ls /dev/ttyACM* | tr '\n' ' '); update --all running"
fresh_package /work/bench
t=$(now)
qmd318 update --all --yes --dir /work/bench >/tmp/bench.out 2>&1
bench=$?
took=$(since "$t")
tail -n 8 /tmp/bench.out | sed 's/^/    /'
stop $sims
say "update --all of four: exit $bench in $took s, $(awk -v s="$took" 'BEGIN {printf "%.3f", s / 73.56}') of the 73.56 s floor"
for n in 0 1 2 3; do
  check "bench: COM$((n + 1)) completed and its flash holds the firmware" \
    sh -c 'flash_ok=$1; [ "$flash_ok" = 0 ] && tail -n 1 "$2" | grep -q "Update completed."' - \
    "$(flash_matches /tmp/flash$n.bin; echo $?)" "/work/bench/update-COM$((n + 1)).log"
done
check "bench: exit 0" [ "$bench" = 0 ]
for n in 1 2 3; do unplug g$n; done

# --- a real unplug at block 30 ----------------------------------------------
fresh_package /work/unplug
say "unplug: update --port /dev/ttyACM0 running; the gadget goes at block 30"
qmd318-sim --tty "$sim0_tty" --pull-cable 30 --summary /tmp/unplug-sim.txt >/tmp/sim0.out 2>&1 &
sim0=$!
qmd318 update --yes --port /dev/ttyACM0 --dir /work/unplug --trace /tmp/unplug.jsonl >/tmp/unplug.out 2>&1 &
update=$!
wait_either "$sim0" "$update"
unplug g0
t=$(now)
wait "$update"
code=$?
after=$(since "$t")
say "unplugged at block 30: the update ended $after s later, exit $code"
say "the transport saw $(grep -c '"r":-' /tmp/unplug.jsonl) failed calls after the block 30 write, the first: $(grep -m 1 '"r":-' /tmp/unplug.jsonl)"
tail -n 3 /work/unplug/update.log | tr -d '\r' | sed 's/^/    /'
check "unplug: exit 1, 30 blocks, Receive Length Error.(rtn=0), Update unsuccessful." \
  sh -c '[ "$1" = 1 ] && [ "$(grep -c "^Sb_WriteFlash: .* OK" /work/unplug/update.log)" = 30 ] &&
    tail -n 2 /work/unplug/update.log | tr -d "\r" | tr "\n" "|" |
    grep -qx "Sb_WriteFlash: Receive Length Error.(rtn=0)|Update unsuccessful.|"' - "$code"
check "unplug: the update ended within 10 s of the unplug" awk -v s="$after" 'BEGIN {exit !(s < 10)}'
# A port still held would make the logger come back as ttyACM1.
plug g0 0
check "unplug: the port was released (the logger is back as ttyACM0)" wait_path /dev/ttyACM0
udevadm settle

# --- --watch across an unplug and a re-plug under a new name -----------------
fresh_package /work/watch
say "watch: update --watch running; the gadget goes at block 30 and comes back"
# Another program holds ttyACM0 from before the update on, across the unplug
# (without a lock: the updater can still open the port).
sleep 3600 </dev/ttyACM0 &
holder=$!
qmd318-sim --tty "$sim0_tty" --pull-cable 30 >/tmp/sim0.out 2>&1 &
sim0=$!
qmd318 update --watch --yes --dir /work/watch >/tmp/watch.out 2>&1 &
watch=$!
wait_either "$sim0" "$watch"
unplug g0
qmd318-sim --tty "$sim0_tty" --flash-out /tmp/flash-watch.bin >/tmp/sim0.out 2>&1 &
sim0=$!
usleep 500000
plug g0 0
wait_path /dev/ttyACM1 && say "plugged in again as /dev/ttyACM1 while ttyACM0 is held"
i=0
while ! grep -qs "Update completed." /work/watch/update-COM2.log && [ $i -lt 150 ]; do
  sleep 1
  i=$((i + 1))
done
sleep 3
kill -TERM "$watch"
wait "$watch"
watched=$?
stop "$sim0" "$holder"
tail -n 6 /tmp/watch.out | sed 's/^/    /'
say "watch: exit $watched; logs: $(cd /work/watch && ls update*.log | tr '\n' ' ')"
check "watch: one failed update on COM1, one completed on COM2, no other" sh -c '
  cd /work/watch && [ "$(ls update*.log | tr "\n" " ")" = "update-COM1.log update-COM2.log " ] &&
  [ "$(grep -c "^Update Start" update-COM1.log)" = 1 ] && [ "$(grep -c "^Update Start" update-COM2.log)" = 1 ] &&
  tail -n 1 update-COM1.log | grep -q "Update unsuccessful." && tail -n 1 update-COM2.log | grep -q "Update completed."'
check "watch: the re-plugged logger's flash holds the firmware" flash_matches /tmp/flash-watch.bin
# Ended by SIGTERM with one of its updates failed: stopped, not completed.
check "watch: SIGTERM ends it with exit status 130" [ "$watched" = 130 ]

say "guest finished $(now) s after the kernel started"
echo "$passed passed, $failed failed"
