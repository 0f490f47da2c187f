#!/usr/bin/env bash
# Set-up, sanitizer build (ASan + UBSan), then every test under CTest. The build is quiet (its
# messages are shown when it fails); then the test summary, and the output of every failed test in
# full. The logs of both stay in the build directory. First the include direction of the libraries
# (scripts/check_layers.sh) and the format of the sources (scripts/check_format.sh), then after the
# sanitizer run every test in the optimised build (scripts/release_tests.sh), then the
# ThreadSanitizer run (scripts/tsan.sh), last the optional
# Windows cross-build run under Wine (scripts/test-windows.sh; skipped without its tools). Each
# stage says what it does and where its log is when it begins. .ci/run runs all of it.
# With --quick, the tier for day-to-day work: the set-up, then every test in the optimised build
# alone (scripts/release_tests.sh), a fraction of the whole's time.
# Usage: scripts/test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case ${1:-} in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

echo "test.sh: installing what the build needs (scripts/setup.sh)"
scripts/setup.sh
if [ "$quick" = 1 ]; then
  echo "test.sh: the quick tier: every test in the optimised build alone (scripts/release_tests.sh)"
  exec scripts/release_tests.sh
fi
echo "test.sh: checking the include direction of the libraries (scripts/check_layers.sh)"
scripts/check_layers.sh
echo "test.sh: checking the format of the C and C++ sources (scripts/check_format.sh)"
scripts/check_format.sh

build=${VQ_TEST_BUILD_DIR:-build/test}
jobs=${VQ_JOBS:-$(nproc)}
mkdir -p "$build"
buildLog=$build/build.log

echo "test.sh: building with AddressSanitizer and UndefinedBehaviorSanitizer in $build (log: $buildLog)"
start=$SECONDS
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
           -DVQ_SANITIZE=ON -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON -DVQ_BUILD_BENCH=ON &&
       cmake --build "$build" -j "$jobs"; } >"$buildLog" 2>&1; then
  grep -v '^\[[0-9]*/[0-9]*\] ' "$buildLog" | tail -n 200
  echo "test.sh: the build failed (all of its output: $buildLog)"
  exit 1
fi
echo "test.sh: built in $((SECONDS - start)) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rc=0
scripts/run_ctest.sh "$build" test.sh || rc=$?

# With VQ_TEST_CLEAN=1 (CI, a clean clone on a small disk) a stage's build is removed once its tests
# ran, its logs kept: the three builds need not fit on the disk at once.
cleanBuild() {
  if [ "${VQ_TEST_CLEAN:-0}" = 1 ]; then
    # A test may have left a directory closed to its owner: open everything first.
    chmod -R u+rwX "$1" 2>/dev/null || true
    find "$1" -type f ! -name '*.log' -delete
    echo "test.sh: removed the build in $1 (its logs kept)"
  fi
}
cleanBuild "$build"

# Every test in the optimised build: a fault that only optimisation shows fails the test command.
releaseRc=0
echo "test.sh: every test again in the optimised build (scripts/release_tests.sh)"
scripts/release_tests.sh || releaseRc=$?
cleanBuild "${VQ_RELEASE_TEST_BUILD_DIR:-build/test-release}"

# The programs where threads meet, again under ThreadSanitizer: any report fails the test command.
tsanRc=0
echo "test.sh: the ThreadSanitizer build and run (scripts/tsan.sh)"
scripts/tsan.sh || tsanRc=$?
# The Windows additions cross-built and run under Wine, when the tools are there.
windowsRc=0
echo "test.sh: the optional Windows cross-build under Wine (scripts/test-windows.sh)"
scripts/test-windows.sh || windowsRc=$?
[ "$rc" -ne 0 ] && exit "$rc"
[ "$releaseRc" -ne 0 ] && exit "$releaseRc"
[ "$tsanRc" -ne 0 ] && exit "$tsanRc"
exit "$windowsRc"
