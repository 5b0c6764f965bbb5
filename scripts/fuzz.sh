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
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

for target in "${targets[@]}"; do
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="build-fuzz/$target-")
  for dict in fuzz/*.dict; do
    case "$target:$(basename "$dict")" in
      convert:srecord.dict | control_file:control_file.dict) options+=(-dict="$dict") ;;
    esac
  done
  mkdir -p "build-fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  if ! "build-fuzz/fuzz/${target}_fuzz" "${options[@]}" "build-fuzz/corpus/$target" \
       "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target FAILED (log $log, input build-fuzz/$target-*)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
  echo "fuzz: $target: $runs runs in ${seconds} s, $cov, no crash"
done
