#!/usr/bin/env bash
# Weakens each safety check in turn (scripts/mutants.txt) and requires the test
# each record names to fail on it. One build folder of its own, incremental
# builds of only the named suites. The source is restored after every mutant,
# also when the script is stopped or fails.
#
#   scripts/mutants.sh [BUILD_DIR] [NAME...]    (default build-mutants, every mutant)
#
# A mutant counts as killed only when its named test fails an assertion. A
# crash or a time-out is no kill: it shows a fault, but not that the test sees
# the rule. Prints one line per mutant and "N killed, M not"; exits 1 when a
# mutant was not killed and 2 when the table no longer matches the source.
#
# QMD_MUTANT_SUITES="trace soak" runs those whole suites instead of the named
# test, and prints the first test that fails in each: which tests see a mutant.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${1:-build-mutants}
[ $# -gt 0 ] && shift
only=("$@")
table=scripts/mutants.txt
jobs=$(nproc)
time_limit=300

# The suites a record may name, as suite=binary (under the build folder).
declare -A binary=(
  [base]=tests/base/qmd_base_tests [resources]=tests/resources/resources_test
  [device]=tests/device/qmd_device_tests [link]=tests/link/qmd_link_tests
  [image]=tests/image/qmd_image_tests [update]=tests/update/qmd_update_tests
  [trace]=tests/trace/qmd_trace_tests [trace_programs]=tests/trace/qmd_trace_program_tests
  [sim]=tests/sim/sim_tests [soak]=tests/soak/qmd_soak_tests
  [signing]=tests/signing/qmd_signing_tests [awake]=tests/base/qmd_keep_awake_tests
  [history]=tests/history/qmd_history_tests
  [gang]=tests/gang/qmd_gang_tests [cli]=tests/cli/cli_tests
  [cli_programs]=tests/cli/cli_update_args_test [journal]=tests/cli/cli_journal_tests
  [behaviour]=tests/app/qmd_dialog_behaviour_tests [library_choice]=tests/app/qmd_library_choice_tests
  [dialog]=tests/app/qmd_app_tests [dialog_programs]=tests/app/qmd_app_program_tests)
# Suites that need the Qt dialog: the build has it only while such a record runs.
dialog_suites=" dialog dialog_programs "

target_of() { basename "${binary[$1]}"; }

# name|file|was|now|suite|test, one line per record.
mapfile -t records < <(python3 - "$table" <<'EOF'
import sys
record = {}
def flush():
    if record:
        missing = {"name", "file", "was", "now", "test"} - record.keys()
        if missing:
            sys.exit(f"mutants table: record {record.get('name', '?')} lacks {sorted(missing)}")
        suite, _, test = record["test"].partition(" ")
        print("\x1f".join([record[k] for k in ("name", "file", "was", "now")] + [suite, test.strip()]))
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
[ ${#records[@]} -gt 0 ] || { echo "mutants table: no records" >&2; exit 2; }

selected=()
for record in "${records[@]}"; do
  IFS=$'\x1f' read -r name _ _ _ suite test <<<"$record"
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  if [ -z "${binary[$suite]:-}" ] || [ -z "$test" ]; then
    echo "mutants table: $name: 'test: $suite $test' names no known suite and test" >&2
    exit 2
  fi
  selected+=("$record")
done

# The suites of the selected records (or those asked for), and whether the dialog is needed.
declare -A wanted=()
dialog=OFF
for record in "${selected[@]}"; do
  IFS=$'\x1f' read -r _ _ _ _ suite _ <<<"$record"
  wanted[$suite]=1
done
for suite in ${QMD_MUTANT_SUITES:-}; do wanted[$suite]=1; done
for suite in "${!wanted[@]}"; do
  [[ "$dialog_suites" == *" $suite "* ]] && dialog=ON
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMD_BUILD_APP=$dialog \
      -DQMD_BUILD_BENCH=OFF >/dev/null

# Runs one suite, or the given tests of it; its output goes to $build/mutant-test.log.
run_suite() {  # run_suite SUITE [FILTER] [more gtest options]
  local suite=$1 filter=${2:-*}
  shift 2 || shift $#
  local env=()
  [[ "$dialog_suites" == *" $suite "* ]] && env=(QT_QPA_PLATFORM=offscreen)
  env "${env[@]}" timeout "$time_limit" "$build/${binary[$suite]}" --gtest_filter="$filter" \
    --gtest_brief=1 "$@" >"$build/mutant-test.log" 2>&1
}

build_suites() {  # build_suites SUITE...
  local targets=() suite
  for suite in "$@"; do targets+=("$(target_of "$suite")"); done
  cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/mutant-build.log" 2>&1
}

# The unmutated source must build and pass every named test, or no kill would
# mean anything; a named test that does not exist fails here.
if ! build_suites "${!wanted[@]}"; then
  cat "$build/mutant-build.log" >&2
  echo "mutants: the unchanged source does not build" >&2
  exit 2
fi
declare -A filters=()
for record in "${selected[@]}"; do
  IFS=$'\x1f' read -r name _ _ _ suite test <<<"$record"
  listed=$(QT_QPA_PLATFORM=offscreen "$build/${binary[$suite]}" --gtest_list_tests --gtest_filter="$test" \
    2>/dev/null | grep -c '^  ' || true)
  if [ "$listed" -eq 0 ]; then
    echo "mutants table: $name names $suite $test, which the $suite suite does not have" >&2
    exit 2
  fi
  if [[ ":${filters[$suite]:-}:" != *":$test:"* ]]; then
    filters[$suite]=${filters[$suite]:+${filters[$suite]}:}$test
  fi
done
for suite in "${!filters[@]}"; do
  if ! run_suite "$suite" "${filters[$suite]}"; then
    cat "$build/mutant-test.log" >&2
    echo "mutants: the named tests of the $suite suite fail on the unchanged source" >&2
    exit 2
  fi
done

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

# Why a run ended: "failed" (an assertion), "crashed (signal N)", "timed out" or "passed".
verdict_of() {  # verdict_of STATUS
  case $1 in
    0) echo passed ;;
    1) echo failed ;;
    124) echo "timed out after ${time_limit} s" ;;
    *) if [ "$1" -gt 128 ]; then echo "crashed (signal $(($1 - 128)))"; else echo "exited $1"; fi ;;
  esac
}
failed_tests() { sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$build/mutant-test.log" | sort -u | paste -sd ' '; }

started=$SECONDS
killed=0
missed=()
for record in "${selected[@]}"; do
  IFS=$'\x1f' read -r name file was now suite test <<<"$record"
  cp "$root/$file" "$saved"
  saved_file=$root/$file
  if ! apply "$root/$file" "$was" "$now"; then
    restore
    echo "mutants table: $name no longer matches $file; bring the table up to date" >&2
    exit 2
  fi
  drop_objects "$file"

  t0=$SECONDS
  runs=("$suite")
  [ -n "${QMD_MUTANT_SUITES:-}" ] && read -r -a runs <<<"$QMD_MUTANT_SUITES"
  if ! build_suites "${runs[@]}"; then
    restore
    cat "$build/mutant-build.log" >&2
    echo "mutants table: $name does not build" >&2
    exit 2
  fi
  if [ -n "${QMD_MUTANT_SUITES:-}" ]; then
    # Exploring: each asked-for suite whole, and what failed in it.
    seen=()
    for s in "${runs[@]}"; do
      status=0
      run_suite "$s" '*' --gtest_fail_fast || status=$?
      seen+=("$s: $(verdict_of $status) $(failed_tests)")
    done
    restore
    printf '%-44s %4ds  %s\n' "$name" $((SECONDS - t0)) "$(printf '%s; ' "${seen[@]}")"
    continue
  fi
  status=0
  run_suite "$suite" "$test" || status=$?
  verdict=$(verdict_of $status)
  by=$(failed_tests)
  restore
  if [ "$verdict" = failed ] && [ -n "$by" ]; then
    killed=$((killed + 1))
    printf '%-44s killed   %4ds  by %s %s\n' "$name" $((SECONDS - t0)) "$suite" "$by"
  else
    missed+=("$name")
    case $verdict in
      passed) what="SURVIVED: $suite $test passed" ;;
      failed) what="NOT KILLED: $suite $test failed without naming a failed test" ;;
      *) what="NOT KILLED: $suite $test $verdict (a crash or time-out is no kill)" ;;
    esac
    printf '%-44s %s (%ds)\n' "$name" "$what" $((SECONDS - t0))
    tail -n 15 "$build/mutant-test.log" | sed 's/^/    /'
  fi
done

[ -n "${QMD_MUTANT_SUITES:-}" ] && exit 0
echo "$killed killed, ${#missed[@]} not killed ($((SECONDS - started)) s)${missed[*]:+: ${missed[*]}}"
[ "${#missed[@]}" -eq 0 ]
