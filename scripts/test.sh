#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test: first the
# normal build (end-to-end runs against the emulated logger included), then
# the Debian package in a folder of its own, then the mutants (each safety
# check weakened in turn must fail a test; QMD_SKIP_MUTANTS=1 skips them), the
# core again under AddressSanitizer and UndefinedBehaviorSanitizer and each
# fuzz target for 25 seconds (scripts/fuzz.sh), while the emulated logger runs
# as a real USB device in a QEMU guest beside them (scripts/usb_vm.sh), then
# the Windows programs under Wine (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every build of the run goes through one compiler cache (the top CMakeLists
# picks ccache up); build folders of their own still share its objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Each leg's time, printed at its end and all together when the run ends,
# also when a leg fails.
run_started=$SECONDS
leg_times=()
leg() {  # leg NAME COMMAND...
  local name=$1 t0=$SECONDS
  shift
  "$@"
  leg_times+=("$(printf '%-10s %5d s' "$name" $((SECONDS - t0)))")
  echo "test.sh: $name took $((SECONDS - t0)) s"
}
print_times() {
  local status=$? line
  if [ -n "${usb_vm_pid:-}" ] && kill -0 "$usb_vm_pid" 2>/dev/null; then
    kill -TERM -- "-$usb_vm_pid" 2>/dev/null || true
    echo "test.sh: the USB leg was stopped; its output so far:"
    cat build/usb_vm.out 2>/dev/null || true
  fi
  echo "test.sh: leg times"
  for line in "${leg_times[@]}"; do echo "test.sh:   $line"; done
  echo "test.sh:   total      $((SECONDS - run_started)) s (exit $status)"
}
trap print_times EXIT

leg setup bash scripts/setup.sh
# The set-up installed srecord: a comparison test that cannot find it fails.
export QMD_REQUIRE_SREC_CAT=1

jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

build_all() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build build -j "$jobs"
}
leg build build_all
# Twice as many tests as cores: the longest ones are whole updates paced at
# the line's speed, which wait on the emulated logger far more than they
# compute; with one a core they held both cores idle for minutes.
leg ctest ctest --test-dir build --output-on-failure -j "$((jobs * 2))" --timeout 300
# The README's install command as a user runs it, on a build folder of its
# own so that it has to build everything the package needs by itself;
# checked by lintian (ctest ran the package unpacked).
leg package bash scripts/package.sh build-package

# The USB leg's guest spends most of its minutes on two whole updates paced
# at the line's speed, waiting far more than computing: it runs beside the
# mutants, the sanitizers and the fuzzers, which yield the CPU to it (nice).
# Its output follows theirs.
usb_vm_pid=
if [ "${QMD_SKIP_USB_VM:-0}" != 1 ]; then
  usb_vm_t0=$SECONDS
  # A session of its own, so that a failing leg ends it with the whole guest.
  # Its own time is noted as it ends, not when the legs before the wait end.
  setsid bash -c 'bash scripts/usb_vm.sh build; status=$?; echo "$SECONDS" >build/usb_vm.seconds; exit $status' \
    >build/usb_vm.out 2>&1 &
  usb_vm_pid=$!
fi
background=()
[ -n "$usb_vm_pid" ] && background=(nice -n 10)

# Every safety check weakened in turn must fail the fast suites (scripts/mutants.txt).
if [ "${QMD_SKIP_MUTANTS:-0}" != 1 ]; then
  leg mutants "${background[@]}" bash scripts/mutants.sh build-mutants
fi

if [ "${QMD_SKIP_SANITIZERS:-0}" != 1 ]; then
  sanitized() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQMD_SANITIZE=ON \
          -DQMD_BUILD_BENCH=OFF >/dev/null
    "${background[@]}" cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "${background[@]}" ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300 -LE e2e
  }
  leg asan sanitized
fi

# Each libFuzzer target for a short fixed time on its seed corpus; a crash fails the run.
if [ "${QMD_SKIP_FUZZ:-0}" != 1 ]; then
  leg fuzz "${background[@]}" bash scripts/fuzz.sh "${QMD_FUZZ_SECONDS:-25}"
fi

if [ -n "$usb_vm_pid" ]; then
  usb_vm_status=0
  wait "$usb_vm_pid" || usb_vm_status=$?
  cat build/usb_vm.out
  usb_vm_seconds=$(cat build/usb_vm.seconds 2>/dev/null || echo $((SECONDS - usb_vm_t0)))
  leg_times+=("$(printf '%-10s %5d s (beside the legs after the package)' usb_vm "$usb_vm_seconds")")
  echo "test.sh: usb_vm took $usb_vm_seconds s, exit $usb_vm_status"
  [ "$usb_vm_status" = 0 ]
fi

if [ "${QMD_SKIP_WINDOWS:-0}" != 1 ]; then
  leg windows bash scripts/windows.sh
fi
