#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for a fixed time, starting from its seed corpus in fuzz/corpus/<target>/.
# Fails on a crash, a leak, a trap, a slow input or memory blow-up; the input
# that did it is kept as build-fuzz/<target>-crash-* (or -leak-, -timeout-).
#   scripts/fuzz.sh [SECONDS]     seconds per target, default 25
# New inputs the runs find go to build-fuzz/corpus/<target>/, not into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
targets=(convert control_file response_check resource manifest minisign)

CXX=${QMD_FUZZ_CXX:-clang++} cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQMD_FUZZ=ON -DQMD_BUILD_APP=OFF -DQMD_BUILD_TESTS=OFF -DQMD_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

# One target a core at a time: each fuzzer is one process on one core, so
# two side by side on two cores get as many runs each as one alone.
fuzz_one() {  # fuzz_one TARGET: its log in build-fuzz/TARGET.log
  local target=$1 dict
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="build-fuzz/$target-")
  for dict in fuzz/*.dict; do
    case "$target:$(basename "$dict")" in
      convert:srecord.dict | control_file:control_file.dict) options+=(-dict="$dict") ;;
    esac
  done
  mkdir -p "build-fuzz/corpus/$target"
  "build-fuzz/fuzz/${target}_fuzz" "${options[@]}" "build-fuzz/corpus/$target" \
    "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1
}

slots=$(nproc)
declare -A running=()
failed=()
reap() {  # waits for the oldest running target
  local target=$1
  if ! wait "${running[$target]}"; then failed+=("$target"); fi
  unset "running[$target]"
}
order=()
for target in "${targets[@]}"; do
  if [ ${#order[@]} -ge "$slots" ]; then reap "${order[0]}"; order=("${order[@]:1}"); fi
  fuzz_one "$target" &
  running[$target]=$!
  order+=("$target")
done
for target in "${order[@]}"; do reap "$target"; done

for target in "${targets[@]}"; do
  log="build-fuzz/$target.log"
  if [[ " ${failed[*]} " == *" $target "* ]]; then
    tail -n 40 "$log"
    echo "fuzz: $target FAILED (log $log, input build-fuzz/$target-*)"
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
  echo "fuzz: $target: $runs runs in ${seconds} s, $cov, no crash"
done
[ ${#failed[@]} -eq 0 ]
