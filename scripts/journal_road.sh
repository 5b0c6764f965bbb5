#!/usr/bin/env bash
# The road every update takes from a bench's journal to the line's
# collector, with systemd's own programs and no systemd as process 1: three
# private mount namespaces, each with its own /run and its own
# systemd-journald. Two benches (each its own machine id and bench name) run
# `qmd318 update --all` twice on emulated loggers and send their journals
# with systemd-journal-upload; the third runs systemd-journal-remote on a
# loopback port, and is stopped during the second batch and started again.
# Each bench's journal must then hold every update of its report exactly
# once, and the collector every update of both benches, counted by record id
# against each bench's own report file (a copy the uploader sent again
# across the restart is the same entry, and said).
#
#   scripts/journal_road.sh [BUILD_DIR]      (default build; needs root)
#
# Exits 0 when the collector holds what it must, 1 otherwise; 77 when it
# cannot run here (not root, a program missing), except under CI (CI=true),
# where that is a failure too.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."

libexec=/lib/systemd
journald=$libexec/systemd-journald
remote=$libexec/systemd-journal-remote
upload=$libexec/systemd-journal-upload
ended_id=99c94de3c89c47d3ad469605fd400ffe

# Inside a bench's namespace: NAME DIR QMD318 SIM. Its journald, its loggers
# and its uploader, then a batch each time DIR/go-N appears.
if [ "${1:-}" = --bench ]; then
  name=$2 dir=$3 qmd318=$4 sim=$5
  mount -t tmpfs tmpfs /run
  if [ -d /var/log/journal ]; then mount -t tmpfs tmpfs /var/log/journal; fi
  mount --bind "$dir/machine-id" /etc/machine-id
  "$journald" >"$dir/journald.log" 2>&1 &
  started=($!)
  for _ in $(seq 100); do [ -S /run/systemd/journal/socket ] && break; sleep 0.1; done
  mkdir -p "$dir/dev" "$dir/sys"
  # Two loggers that end quickly: another model, and one whose first block
  # written (the updater writes 60 down to 1) comes back wrong.
  "$sim" --link "$dir/dev/ttyACM0" --sysfs "$dir/sys" --usb-location 1-1.1 --serial "$name-A" \
    --model 0467 >"$dir/sim-0.log" 2>&1 &
  started+=($!)
  "$sim" --link "$dir/dev/ttyACM1" --sysfs "$dir/sys" --usb-location 1-1.2 --serial "$name-B" \
    --bad-echo 60 >"$dir/sim-1.log" 2>&1 &
  started+=($!)
  # As systemd's unit would: started again whenever it gives up.
  (
    while [ ! -e "$dir/finish" ]; do
      "$upload" --url="http://127.0.0.1:$PORT" --save-state="$dir/upload.state" --follow=yes \
        >>"$dir/upload.log" 2>&1 &
      echo $! >"$dir/upload.pid"
      wait $! || true
      sleep 0.5
    done
  ) &
  started+=($!)
  for batch in 1 2; do
    while [ ! -e "$dir/go-$batch" ]; do sleep 0.1; done
    QMD318_SYSFS=$dir/sys QMD318_DEVDIR=$dir/dev "$qmd318" update --all --yes --quiet \
      --dir "$dir/package" --bench "$name" --report "$dir/report.jsonl" \
      >"$dir/batch-$batch.log" 2>&1 || true
    touch "$dir/done-$batch"
  done
  while [ ! -e "$dir/finish" ]; do sleep 0.2; done
  journalctl -o json MESSAGE_ID=$ended_id >"$dir/local.json.part" 2>"$dir/journalctl.log" || true
  mv "$dir/local.json.part" "$dir/local.json"
  kill "$(cat "$dir/upload.pid")" "${started[@]}" 2>/dev/null || true
  wait || true
  exit 0
fi

build=${1:-build}
skip() {
  if [ "${CI:-}" = true ]; then echo "journal_road: under CI: $1" >&2; exit 1; fi
  echo "journal_road: skipped: $1" >&2
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (private mount namespaces, journald)"
for program in "$journald" "$remote" "$upload"; do
  [ -x "$program" ] || skip "$program is missing (systemd, systemd-journal-remote)"
done
qmd318=$(realpath "$build/cli/qmd318")
sim=$(realpath "$build/sim/qmd318-sim")
[ -x "$qmd318" ] && [ -x "$sim" ] || { echo "journal_road: build $build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qmd318-journal-road.XXXXXX")
collector_pid=
cleanup() {
  # Each bench ends what it started once told to; the collector on its signal.
  touch "$work/a/finish" "$work/b/finish" 2>/dev/null || true
  [ -z "$collector_pid" ] || kill "$collector_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "journal_road: $1" >&2
  for log in "$work"/*/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
  exit 1
}

# A free loopback port for the collector.
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export PORT

collector() {  # the collector's own namespace, /run and journald
  unshare -m --propagation private -- bash -c '
    mount -t tmpfs tmpfs /run
    if [ -d /var/log/journal ]; then mount -t tmpfs tmpfs /var/log/journal; fi
    "$1" >>"$2/journald.log" 2>&1 &
    journald=$!
    "$3" --listen-http="$PORT" --split-mode=none --output="$2/journal/all.journal" &
    remote=$!
    trap "kill \$journald \$remote; wait; exit 0" TERM
    wait $remote
  ' collector "$journald" "$work/collector" "$remote" >>"$work/collector/remote.log" 2>&1 &
  collector_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the collector did not listen on port $PORT"
}

mkdir -p "$work/collector/journal"
collector
for bench in a b; do
  mkdir -p "$work/$bench/package"
  python3 -c 'import uuid; print(uuid.uuid4().hex)' >"$work/$bench/machine-id"
  python3 scripts/make_firmware.py "$work/$bench/package/firmware.mot"
  printf '#TT QMD-318 update\r\n#PV Ver 2.00\r\n#FK MOT\r\n#FN firmware.mot\r\n#LG update.log\r\n' \
    >"$work/$bench/package/Update318Mng.txt"
  unshare -m --propagation private -- bash "$self" --bench "bench-$bench" "$work/$bench" "$qmd318" "$sim" &
done

# The updates the collector holds, one record id a line.
collected() {
  journalctl -D "$work/collector/journal" -o json MESSAGE_ID=$ended_id 2>/dev/null |
    python3 -c '
import json, sys
for line in sys.stdin:
    entry = json.loads(line)
    print(entry["QMD318_BENCH"], entry["QMD318_ID"])'
}
# What the benches' reports hold, as collected() prints it.
reported() {
  for bench in a b; do
    [ -f "$work/$bench/report.jsonl" ] || continue
    python3 -c '
import json, sys
for line in open(sys.argv[1]):
    print(sys.argv[2], json.loads(line)["id"])' "$work/$bench/report.jsonl" "bench-$bench"
  done
}
wait_for() {  # wait_for SECONDS WHAT COMMAND...
  local until=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $until ] || fail "gave up waiting: $what"
    sleep 0.5
  done
}
batch_done() { [ -e "$work/a/done-$1" ] && [ -e "$work/b/done-$1" ]; }
all_collected() { [ "$(collected | sort -u | wc -l)" = "$(reported | wc -l)" ]; }

touch "$work/a/go-1" "$work/b/go-1"
wait_for 120 "the first batch" batch_done 1
wait_for 60 "the first batch at the collector" all_collected

# The collector goes away while the second batch runs, and comes back after it.
touch "$work/a/go-2" "$work/b/go-2"
sleep 1
kill "$collector_pid"
wait "$collector_pid" 2>/dev/null || true
wait_for 120 "the second batch" batch_done 2
collector
wait_for 90 "the second batch at the collector" all_collected

# Each bench's own journal: every update of its report exactly once.
touch "$work/a/finish" "$work/b/finish"
wait_for 30 "the benches' journals" test -s "$work/a/local.json" -a -s "$work/b/local.json"
journalctl -D "$work/collector/journal" -o json MESSAGE_ID=$ended_id >"$work/collected.json"
# At the collector every update of both benches, under its own bench's name,
# and nothing else. The uploader sends again what the collector took but had
# not yet confirmed when it went away: such a copy is the same entry (the same
# record id, the same time stamp), which the record id makes harmless.
python3 - "$work" <<'CHECK' || fail "the collector's journal does not hold what the benches reported"
import collections, json, sys
work = sys.argv[1]
ok = True
def entries(path):
    return [json.loads(line) for line in open(path) if line.strip()]
reported = {}
for bench in "ab":
    name = "bench-" + bench
    ids = [json.loads(line)["id"] for line in open(f"{work}/{bench}/report.jsonl")]
    local = [e["QMD318_ID"] for e in entries(f"{work}/{bench}/local.json")]
    if sorted(local) != sorted(ids):
        print(f"{name}: its journal holds {sorted(local)}, its report {sorted(ids)}")
        ok = False
    reported.update({i: name for i in ids})
if len(reported) != 8:
    print(f"the benches reported {len(reported)} updates, not 8")
    ok = False
copies = collections.defaultdict(list)
for entry in entries(f"{work}/collected.json"):
    copies[entry["QMD318_ID"]].append(entry)
for record_id, bench in reported.items():
    got = copies.pop(record_id, [])
    if not got:
        print(f"{bench} {record_id}: not at the collector")
        ok = False
    for entry in got:
        if entry["QMD318_BENCH"] != bench or entry["__REALTIME_TIMESTAMP"] != got[0]["__REALTIME_TIMESTAMP"]:
            print(f"{bench} {record_id}: at the collector as {entry['QMD318_BENCH']}, {entry['__REALTIME_TIMESTAMP']}")
            ok = False
    if len(got) > 1:
        print(f"{bench} {record_id}: sent again by the uploader across the restart ({len(got)} copies of one entry)")
for record_id in copies:
    print(f"{record_id}: at the collector, in no report")
    ok = False
sys.exit(0 if ok else 1)
CHECK
echo "journal_road: 8 updates of 2 benches, each once in its bench's journal and at the collector across its restart"
