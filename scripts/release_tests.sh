#!/usr/bin/env bash
# Every test once more in the optimised (Release) build: faults that only optimisation shows (a
# vectoriser that drops a store, a value the sanitizer build happens to leave zero) fail here, and
# so do the warnings only the optimiser finds (warnings are errors here as in every CI build). The
# build is quiet (its messages are shown when it fails); the tests report as in scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VQ_RELEASE_TEST_BUILD_DIR:-build/test-release}
jobs=${VQ_JOBS:-$(nproc)}
mkdir -p "$build"
buildLog=$build/build.log

echo "release_tests.sh: building optimised (Release) in $build (log: $buildLog)"
start=$SECONDS
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON -DVQ_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$jobs"; } >"$buildLog" 2>&1; then
  grep -v '^\[[0-9]*/[0-9]*\] ' "$buildLog" | tail -n 200
  echo "release_tests.sh: the build failed (all of its output: $buildLog)"
  exit 1
fi
echo "release_tests.sh: built in $((SECONDS - start)) s"

scripts/run_ctest.sh "$build" release_tests.sh
