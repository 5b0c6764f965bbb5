#!/usr/bin/env bash
# Weakens each safety check of an update in turn (scripts/mutants.txt) and
# requires the fast suites to fail for every one. One build folder of its
# own, incremental builds, only the suites that link the changed library, and
# each suite stops at its first failing test. The source is restored after
# every mutant, also when the script is stopped or fails.
#
#   scripts/mutants.sh [BUILD_DIR] [NAME...]    (default build-mutants, every mutant)
#
# Prints one line per mutant and "N killed, M survived"; exits 1 when a mutant
# survived and 2 when the table no longer matches the source.
# QMD_MUTANT_SUITES="trace soak" runs only those suites: which of them see a mutant.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${1:-build-mutants}
[ $# -gt 0 ] && shift
only=("$@")
table=scripts/mutants.txt
jobs=$(nproc)

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMD_BUILD_APP=OFF \
        -DQMD_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi

# The suites, fastest first, and which of them link each source folder.
declare -A binary=(
  [device]=tests/device/qmd_device_tests [link]=tests/link/qmd_link_tests
  [image]=tests/image/qmd_image_tests [update]=tests/update/qmd_update_tests
  [trace]=tests/trace/qmd_trace_tests [sim]=tests/sim/sim_tests
  [signing]=tests/signing/qmd_signing_tests
  [gang]=tests/gang/qmd_gang_tests [cli]=tests/cli/cli_tests [soak]=tests/soak/qmd_soak_tests
  [awake]=tests/base/qmd_keep_awake_tests [behaviour]=tests/app/qmd_dialog_behaviour_tests)
declare -A suites=(
  [device]="device update trace soak cli"
  [link]="link device update trace soak cli"
  [update]="update trace soak cli"
  [image]="image update trace soak cli"
  [signing]="signing update cli"
  [gang]="gang cli"
  [cli]="cli"
  [base]="awake cli"
  [app]="behaviour cli")

target_of() { basename "${binary[$1]}"; }

# The unmutated source must build and pass, or no kill would mean anything.
all_targets=()
for s in "${!binary[@]}"; do all_targets+=("$(target_of "$s")"); done
if ! cmake --build "$build" -j "$jobs" --target "${all_targets[@]}" >"$build/mutant-build.log" 2>&1; then
  cat "$build/mutant-build.log" >&2
  echo "mutants: the unchanged source does not build" >&2
  exit 2
fi
for suite in "${!binary[@]}"; do
  if ! timeout 300 "$build/${binary[$suite]}" --gtest_brief=1 >"$build/mutant-test.log" 2>&1; then
    cat "$build/mutant-test.log" >&2
    echo "mutants: the $suite suite fails on the unchanged source" >&2
    exit 2
  fi
done

# name|file|was|now, one line per record.
mapfile -t records < <(python3 - "$table" <<'EOF'
import sys
record = {}
def flush():
    if record:
        missing = {"name", "file", "was", "now"} - record.keys()
        if missing:
            sys.exit(f"mutants table: record {record.get('name', '?')} lacks {sorted(missing)}")
        print("\x1f".join(record[k] for k in ("name", "file", "was", "now")))
        record.clear()
for raw in open(sys.argv[1], encoding="utf-8"):
    line = raw.rstrip("\n")
    if line.startswith("#"):
        continue
    if not line.strip():
        flush()
        continue
    key, _, value = line.partition(":")
    record[key.strip()] = value.strip()
flush()
EOF
)

# The objects built from a source, removed so that the next build compiles
# what the file holds now, whatever its time stamp says.
drop_objects() { find "$build" -name "$(basename "$1").o" -delete; }

saved=""
saved_file=""
restore() {
  if [ -n "$saved_file" ]; then
    cat "$saved" >"$saved_file"
    drop_objects "$saved_file"
    saved_file=""
  fi
}
trap 'restore; rm -f "$saved"' EXIT
trap 'exit 130' INT TERM
saved=$(mktemp)

# Replaces the one line whose text is `was` with `now`, keeping its indentation.
apply() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, was, now = sys.argv[1:]
lines = open(path, encoding="utf-8").read().split("\n")
hits = [i for i, l in enumerate(lines) if l.strip() == was]
if len(hits) != 1:
    sys.exit(f"{path}: {len(hits)} lines read '{was}' (need exactly one)")
i = hits[0]
lines[i] = lines[i][: len(lines[i]) - len(lines[i].lstrip())] + now
open(path, "w", encoding="utf-8").write("\n".join(lines))
EOF
}

started=$SECONDS
killed=0
survived=0
survivors=()
for record in "${records[@]}"; do
  IFS=$'\x1f' read -r name file was now <<<"$record"
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  folder=${file%%/*}
  if [ -z "${suites[$folder]:-}" ]; then
    echo "mutants table: no suites for $file" >&2
    exit 2
  fi
  cp "$root/$file" "$saved"
  saved_file=$root/$file
  if ! apply "$root/$file" "$was" "$now"; then
    restore
    echo "mutants table: $name no longer matches $file; bring the table up to date" >&2
    exit 2
  fi
  drop_objects "$file"

  t0=$SECONDS
  verdict=survived
  by=""
  for suite in ${QMD_MUTANT_SUITES:-${suites[$folder]}}; do
    if ! cmake --build "$build" -j "$jobs" --target "$(target_of "$suite")" \
         >"$build/mutant-build.log" 2>&1; then
      restore
      cat "$build/mutant-build.log" >&2
      echo "mutants table: $name does not build" >&2
      exit 2
    fi
    if ! timeout 300 "$build/${binary[$suite]}" --gtest_fail_fast --gtest_brief=1 \
         >"$build/mutant-test.log" 2>&1; then
      verdict=killed
      by=$(grep -m1 -o '^\[  FAILED  \] [^ ]*' "$build/mutant-test.log" | cut -c14- || true)
      by="$suite${by:+: $by}"
      break
    fi
  done
  restore
  if [ "$verdict" = killed ]; then
    killed=$((killed + 1))
    printf '%-44s killed   %4ds  by %s\n' "$name" $((SECONDS - t0)) "$by"
  else
    survived=$((survived + 1))
    survivors+=("$name")
    printf '%-44s SURVIVED %4ds\n' "$name" $((SECONDS - t0))
  fi
done

echo "$killed killed, $survived survived ($((SECONDS - started)) s)"
[ "$survived" -eq 0 ]
