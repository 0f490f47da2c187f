#!/usr/bin/env bash
# Set-up, sanitizer build (ASan + UBSan), then every test under CTest. The build is quiet (its
# messages are shown when it fails); then the test summary, and the output of every failed test in
# full. The logs of both stay in the build directory. First the include direction of the libraries
# (scripts/check_layers.sh), last the ThreadSanitizer run (scripts/tsan.sh). Each stage says what it
# does and where its log is when it begins.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "test.sh: installing what the build needs (scripts/setup.sh)"
scripts/setup.sh
echo "test.sh: checking the include direction of the libraries (scripts/check_layers.sh)"
scripts/check_layers.sh

build=${VQ_TEST_BUILD_DIR:-build/test}
jobs=${VQ_JOBS:-$(nproc)}
mkdir -p "$build"
buildLog=$build/build.log
testLog=$build/ctest.log

echo "test.sh: building with AddressSanitizer and UndefinedBehaviorSanitizer in $build (log: $buildLog)"
start=$SECONDS
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
           -DVQ_SANITIZE=ON -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON -DVQ_BUILD_BENCH=ON &&
       cmake --build "$build" -j "$jobs"; } >"$buildLog" 2>&1; then
  grep -v '^\[[0-9]*/[0-9]*\] ' "$buildLog" | tail -n 200
  echo "test.sh: the build failed (all of its output: $buildLog)"
  exit 1
fi
echo "test.sh: built in $((SECONDS - start)) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "test.sh: running every test (log: $testLog)"
start=$SECONDS
rc=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 >"$testLog" 2>&1 || rc=$?

# A failed test's output follows its result line; the next result or start line, or the summary,
# ends it.
awk '/^ *Start +[0-9]+: |tests passed, / { show = 0; next }
     /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = $0 !~ / Passed +[0-9.]+ sec$/ }
     show' "$testLog"
if grep -q 'tests passed, ' "$testLog"; then
  sed -n '/tests passed, /,$p' "$testLog"
else
  tail -n 50 "$testLog"
fi
echo "test.sh: tests ran in $((SECONDS - start)) s (all of their output: $testLog)"

# A few tests that run the whole program have failed rarely when the machine was at full load and
# passed on every repeat; their causes are not found yet. Failed tests run once more, alone: a test
# that fails again fails the command, one that passes is named here, its first output kept above.
if [ "$rc" -ne 0 ] && grep -q 'tests passed, ' "$testLog"; then
  rerunLog=$build/ctest-rerun.log
  if ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 600 >"$rerunLog" 2>&1; then
    echo "test.sh: FLAKY: these failed under load and passed when run again:"
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*Passed.*/  \1/p' "$rerunLog"
    rc=0
  else
    echo "test.sh: failed again when run alone (output: $rerunLog):"
    sed -n '/tests passed, /,$p' "$rerunLog"
  fi
fi

# The programs where threads meet, again under ThreadSanitizer: any report fails the test command.
tsanRc=0
echo "test.sh: the ThreadSanitizer build and run (scripts/tsan.sh)"
scripts/tsan.sh || tsanRc=$?
[ "$rc" -ne 0 ] && exit "$rc"
exit "$tsanRc"
