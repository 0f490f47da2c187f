#!/usr/bin/env bash
# Set-up, sanitizer build (ASan + UBSan) with all cores, then every test under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${VQ_TEST_BUILD_DIR:-build/test}
jobs=${VQ_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DVQ_SANITIZE=ON -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON -DVQ_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
