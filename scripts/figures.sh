#!/usr/bin/env bash
# Runs the benchmarks whose figures the README points to and writes them, with
# the machine and the commit, to docs/figures.md. Where a peer program or a
# floor exists the figure is a ratio, both measured side by side in one run.
#
#   scripts/figures.sh [--quick] [BUILD_DIR]     (default build)
#
# --quick: the converter and the package check on the stress file, the
# history's cost and its 1,000,000-row look, and the in-process soak only (a
# few minutes); the real-time updates, the service bench and the dialog are
# left out. Benchmarks never run in the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
build=build
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "figures: unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done

targets=(convert_bench verify_bench soak_bench history_bench qmd318)
[ "$quick" = 1 ] || targets+=(update_bench service_bench qmd318-updater)
cmake --build "$build" --target "${targets[@]}" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/qmd318-figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
rows=()
row() { rows+=("| $1 | $2 | $3 |"); }
# The first line of a file that matches an extended regex, rewritten: pick FILE REGEX REPLACEMENT.
pick() { sed -nE "s#$2#$3#p" "$1" | head -n 1; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

# The converter: 94 MB, 2 million S3 records.
echo "figures: converter (stress file, 7 paired rounds)" >&2
out=$work/convert.txt
"$build/benchmarks/convert_bench" --runs 7 "$work" >"$out"
in_process=$(pick "$out" '^  Sb_Convert_File +([0-9.]+) +([0-9.]+) +([0-9]+) +([0-9]+) +([0-9]+) KiB.*' '\1 s wall (\3 MB/s, \4 records/s), \2 s CPU; peak \5 KiB')
read_proc=$(pick "$out" '^  read\(\) only +([0-9.]+) s +([0-9.]+) s$' '\1 s wall, \2 s CPU')
conv_proc=$(pick "$out" '^  qmd318 convert +([0-9.]+) s +([0-9.]+) s$' '\1 s wall, \2 s CPU')
srec_proc=$(pick "$out" '^  srec_cat +([0-9.]+) s +([0-9.]+) s$' '\1 s wall, \2 s CPU')
vs_read=$(pick "$out" "^qmd318 convert against read\(\): ([0-9.]+) times the wall time, ([0-9.]+) times the CPU.*" "\\1 (wall), \\2 (CPU)")
vs_srec=$(pick "$out" "^qmd318 convert against srec_cat: ([0-9.]+) times faster in wall time, ([0-9.]+) in CPU.*" "\\1 (wall), \\2 (CPU)")
row "\`qmd318 convert\` against \`srec_cat\`: times faster (goal ≥ 20)" "${vs_srec:-srec_cat not installed}" \
  "\`build/benchmarks/convert_bench\`: both as whole processes on the 94 MB stress file (2 million S3 records), 7 paired rounds, medians; convert ${conv_proc}, srec_cat ${srec_proc:-none}"
row "\`qmd318 convert\` against a plain \`read()\` of the file: times slower (goal ≤ 10)" "$vs_read" \
  "same runs; the read() program only reads the file in 256 KiB pieces: ${read_proc}"
row "\`Sb_Convert_File\` in process" "$in_process" "same file, best of 3; peak memory of a child that only converts"

# A signed package around the stress file: read once, signature and hashes checked.
echo "figures: verifying a signed package with the stress firmware (5 runs)" >&2
out=$work/verify.txt
if "$build/benchmarks/verify_bench" --runs 5 "$work" >"$out" 2>&1; then
  verify=$(pick "$out" '^  read and verify +([0-9.]+) s wall \(best ([0-9.]+) s\), ([0-9.]+) s CPU, ([0-9]+) MB/s$' '\1 s wall (best \2 s), \3 s CPU, \4 MB/s')
  converted=$(pick "$out" '^  convert the checked bytes +([0-9.]+) s wall.*' '\1 s')
  row "verifying a signed package with the 94 MB stress firmware (goal < 0.5 s)" "$verify" \
    "\`build/benchmarks/verify_bench\`: the files read once, the minisign signature (Ed25519 over BLAKE2b-512) and every SHA-256 checked, as before an update, median of 5; converting the checked bytes then took ${converted}"
else
  row "verifying a signed package with the 94 MB stress firmware" "failed" "$(tail -n 1 "$out")"
fi

# The history: what it adds to a whole update, and a look into 1,000,000 rows.
echo "figures: the history (whole updates with and without it, then 1,000,000 rows)" >&2
out=$work/history.txt
if "$build/benchmarks/history_bench" --rounds 31 "$work" >"$out" 2>&1; then
  added=$(pick "$out" '^  the history adds +([0-9.-]+) ms an update \(([0-9.-]+) % at full speed\)$' '\1 ms (\2 % of the update at full speed)')
  real=$(pick "$out" "^  against a real update's ([0-9.]+) s of fixed pauses: ([0-9.-]+) %$" '\2 % (of \1 s)')
  plain=$(pick "$out" '^  without the history +([0-9.]+) ms$' '\1 ms')
  kept=$(pick "$out" '^  with the history +([0-9.]+) ms$' '\1 ms')
  made=$(pick "$out" '^a history of ([0-9]+) rows .* one transaction: ([0-9.]+) s, ([0-9]+) MB$' '\1 rows in \2 s, \3 MB')
  serial=$(pick "$out" '^  --serial QMD00042 +([0-9.]+) ms \(([0-9.]+), ([0-9.]+)\), ([0-9]+) rows shown$' '\1 ms (best \2, worst \3; \4 rows shown)')
  none=$(pick "$out" '^  --serial NONE \(no row\) +([0-9.]+) ms.*' '\1 ms')
  location=$(pick "$out" '^  --location usb:1-0.42 +([0-9.]+) ms.*' '\1 ms')
  row "a whole update with the history against one without (goal within 0.1 %)" "$real" \
    "\`build/benchmarks/history_bench\`: the Update command in process against the emulated logger in memory at full speed, the history's row begun, kept at each block and ended as the front ends do; 31 paired rounds, medians: ${plain} without, ${kept} with; the history adds ${added}, here set against a real update's fixed pauses"
  row "\`qmd318 history --serial S\` over 1,000,000 rows (goal < 0.5 s)" "$serial" \
    "same: a database of ${made} (5,000 loggers, made in one transaction), the whole process, median of 9; a serial with no row ${none}, \`--location\` ${location}"
else
  row "the history's cost and \`qmd318 history\` over 1,000,000 rows" "failed" "$(tail -n 1 "$out")"
fi

if [ "$quick" = 0 ]; then
  echo "figures: whole update against the protocol floor, then with --trace, then with the journal (about 225 s)" >&2
  out=$work/update.txt
  if "$build/benchmarks/update_bench" >"$out" 2>&1; then
    ratio=$(pick "$out" '^  ratio +([0-9.]+).*' '\1')
    wall=$(pick "$out" '^  wall time +([0-9.]+) s$' '\1')
    floor=$(pick "$out" '^  protocol floor +([0-9.]+) s.*' '\1')
    cpu=$(pick "$out" '^  CPU time +([0-9.]+) s \(.*' '\1')
    traced=$(pick "$out" '^  wall time +([0-9.]+ s against [0-9.]+ s: [-+0-9.]+ %).*' '\1')
    row "whole update against the protocol floor (goal ≤ 1.02)" "$ratio" \
      "\`build/benchmarks/update_bench\`: \`qmd318 update\` against \`qmd318-sim\`, real clock: ${wall} s against the ${floor} s of fixed pauses; ${cpu} s of CPU"
    row "the same update with \`--trace\` (goal within 1 %)" "$traced" "\`build/benchmarks/update_bench\`, the two updates one after the other"
    journaled=$(pick "$out" '^journal: wall time +([0-9.]+ s against [0-9.]+ s: [-+0-9.]+ %).*' '\1')
    entry=$(pick "$out" '^journal: one entry +([0-9.]+ us).*: ([0-9.]+ %) of the update$' '\1, \2')
    row "the same update with its end sent to the system journal (goal within 0.1 %)" \
      "${journaled:-not measured (needs root)}" \
      "\`build/benchmarks/update_bench\` as root: all three updates in a private \`/run\`, the last one with a \`systemd-journald\` of its own there; the entry itself, made and sent (median of 200): ${entry:-not measured}"
  else
    row "whole update against the protocol floor" "failed" "$(tail -n 1 "$out")"
  fi

  echo "figures: service bench at 1, 32 and 128 loggers (about 4 minutes)" >&2
  out=$work/service.txt
  "$build/benchmarks/service_bench" 1 32 128 >"$out" 2>"$work/service.err" || true
  for n in 1 32 128; do
    line=$(awk -v n="$n" '$1 == n && $2 ~ /\// {print; exit}' "$out")
    if [ -n "$line" ]; then
      read -r _ done wall vs cpu per simcpu rss _ <<<"$line"
      row "\`qmd318 update --all\`, $n logger(s): wall time against one logger" "$vs" \
        "\`build/benchmarks/service_bench 1 32 128\`: ${done} completed in ${wall} s; ${cpu} s of CPU (${per} s a logger), peak ${rss} KiB"
    else
      why=$(grep -m1 . "$work/service.err" || echo "no figure printed")
      row "\`qmd318 update --all\`, $n logger(s)" "not measured" "\`build/benchmarks/service_bench\`: $why"
    fi
  done

  echo "figures: the dialog's start-up" >&2
  out=$work/dialog.txt
  if scripts/screenshot.sh "$build" 5 >"$out" 2>&1; then
    start=$(pick "$out" '.*\(median ([0-9]+) ms\).*' '\1')
    rss=$(pick "$out" '^idle resident memory \(VmRSS\): ([0-9]+) kB' '\1')
    row "dialog: start to the first painted window" "${start} ms" "\`scripts/screenshot.sh $build 5\`: under a private Xvfb, median of 5 starts"
    row "dialog: resident memory when idle" "${rss} kB" "same, VmRSS a second after the window showed"
  else
    row "dialog: start to the first painted window" "not measured" "$(tail -n 1 "$out")"
  fi
fi

soak_runs=$([ "$quick" = 1 ] && echo 20000 || echo 100000)
echo "figures: soak, $soak_runs runs" >&2
out=$work/soak.txt
"$build/benchmarks/soak_bench" "$soak_runs" 318 >"$out"
soak=$(pick "$out" '^time ([0-9.]+) s wall, ([0-9.]+) s CPU, ([0-9]+) runs\/s$' '\3 runs/s (\1 s wall, \2 s CPU)')
soak_cpu=$(pick "$out" '^time [0-9.]+ s wall, ([0-9.]+) s CPU.*' '\1' | awk -v runs="$soak_runs" '$1 > 0 {printf "%.0f", runs / $1}')
wrong=$(pick "$out" '.*wrong outcomes ([0-9]+)$' '\1')
row "soak: whole updates in process with a random fault each" "$soak; ${soak_cpu} runs a CPU second" \
  "\`build/benchmarks/soak_bench $soak_runs 318\`: $soak_runs runs, $wrong wrong outcomes"

if [ "$quick" = 1 ]; then
  for what in "whole update against the protocol floor, with and without \`--trace\` and the journal" \
              "service bench at 1, 32 and 128 loggers" "dialog start-up and memory"; do
    row "$what" "not run" "\`scripts/figures.sh\` without \`--quick\`"
  done
fi

commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- . ':!docs/figures.md' || commit="$commit (with uncommitted changes)"
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
{
  echo "# Figures"
  echo
  echo "Made by \`scripts/figures.sh$([ "$quick" = 1 ] && echo " --quick")\` on $started; do not edit by hand."
  echo
  echo "Machine: $(nproc) cores, $memory, $cpu_model. Commit: $commit."
  echo "Load average (1, 5, 15 min) at the start: $load_start; at the end: $(load)."
  echo "Other work on the machine makes wall times noisy; CPU times and paired ratios hold better."
  echo
  echo "| figure | value | how measured |"
  echo "|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >docs/figures.md
echo "figures: wrote docs/figures.md" >&2
