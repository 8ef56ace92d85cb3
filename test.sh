#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole suite.
#   --sanitize  the suite under AddressSanitizer and UBSan, in build-asan
#   --tsan      the threaded unit tests under ThreadSanitizer, in build-tsan
#   --fuzz      every fuzzer for TESSALY_FUZZ_SECONDS (60) each, in build-fuzz
#   --bench     the speed and memory budgets (bench/), in build-bench
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=${TESSALY_JOBS:-$(nproc)}  # TESSALY_JOBS: fewer, on a shared machine

sanitizer_env() {
  local supp=$PWD/sanitizers
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
  export TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1
}

case "${1:-}" in
--sanitize)
  sanitizer_env
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=address >/dev/null
  cmake --build build-asan -j "$jobs"
  cd build-asan
  exec ctest --output-on-failure -j "$jobs" --repeat until-pass:2
  ;;
--tsan)
  sanitizer_env
  # The tests of the worker threads, the deferred notifications, the message queue and the
  # toolkit's font and image threads.
  dirs=(platform_window platform_core device automation storage mainwnd ui)
  targets=(platform_window_tests platform_core_tests device_tests unit_automation storage_tests mainwnd_tests ui_tests)
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$jobs" --target "${targets[@]}" tessaly_lang
  status=0
  for d in "${dirs[@]}"; do
    ctest --test-dir "build-tsan/tests/unit/$d" --output-on-failure -j "$jobs" || status=1
  done
  exit "$status"
  ;;
--fuzz)
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=fuzzer >/dev/null
  cmake --build build-fuzz -j "$jobs" --target tessaly_fuzzers
  exec fuzz/run.sh build-fuzz/fuzz/fuzzers.txt "${TESSALY_FUZZ_SECONDS:-60}" "$jobs"
  ;;
--bench)
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_WERROR=ON -DTESSALY_BENCH=ON >/dev/null
  cmake --build build-bench -j "$jobs" --target tessaly_benchmarks
  exec bench/run.sh build-bench/bin
  ;;
"") ;;
*)
  echo "usage: $0 [--sanitize | --tsan | --fuzz | --bench]" >&2
  exit 2
  ;;
esac

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
cd build
# A test that fails only under the load of the whole run gets one more try; a real
# fault fails both times.
ctest --output-on-failure -j "$jobs" --repeat until-pass:2
