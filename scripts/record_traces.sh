#!/usr/bin/env bash
# Records the kept traces of tests/data/traces: one update per case with
# qmd318 update --trace against qmd318-sim (paced at 19200 baud), keeping the
# trace and the log file the update wrote. The good update takes about 75 s.
#
#   scripts/record_traces.sh BUILD_DIR [OUT_DIR] [CASE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: record_traces.sh BUILD_DIR [OUT_DIR] [CASE...]}" && pwd)
out=${2:-$here/../tests/data/traces}
shift $(($# < 2 ? $# : 2))
source "$here/demo_folder.sh"

# name: the emulated logger's faults
declare -A cases=(
  [good_update]=""
  [wrong_model]="--model 0467"
  [refused_identify]="--refuse 35"
  [stray_byte]="--stray-byte"
  [refused_check_mode]="--refuse 70"
  [recording_stop_refused]="--recording --refuse 32"
  [recording_stopped_bad_echo]="--recording --bad-echo 60"
  [refused_block]="--refuse c5"
  [bad_echo]="--bad-echo 60"
  [bad_echo_block_30]="--bad-echo 30"
  [short_echo]="--short-echo 60"
  [no_echo]="--no-echo 60"
  [pulled_cable]="--pull-cable 60"
)
names=("$@")
((${#names[@]})) || names=("${!cases[@]}")

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "${names[@]}"; do
  [[ -v cases[$name] ]] || { echo "record_traces: no case $name" >&2; exit 2; }
  dir=$work/$name
  make_demo_folder "$dir" "QMD-318 Updater" "Ver 2.00"
  # shellcheck disable=SC2086
  timeout 300 "$build/sim/qmd318-sim" --link "$dir/dev/ttyACM0" --pace --exit-on-close \
    ${cases[$name]} >"$dir/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -e "$dir/dev/ttyACM0" ] && break; sleep 0.05; done
  status=0
  timeout 300 "$build/cli/qmd318" update --dir "$dir" --port "$dir/dev/ttyACM0" --yes \
    --trace "$out/$name.jsonl" </dev/null >/dev/null 2>&1 || status=$?
  wait "$sim" || true
  cp "$dir/update.log" "$out/$name.log"
  echo "record_traces: $name: exit $status, $(wc -c <"$out/$name.jsonl") bytes"
done
