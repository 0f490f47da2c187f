#!/usr/bin/env bash
# ThreadSanitizer run: the core, dictionary, Zaf, driver-library, co-simulation and end-to-end
# tests (the programs where threads meet) built with -fsanitize=thread and run; every report of every process, the
# program started by the end-to-end tests included, fails the run. Only these programs are built, with the same
# ccache-friendly flags each time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VQ_TSAN_BUILD_DIR:-build/tsan}
jobs=${VQ_JOBS:-$(nproc)}
programs=(test_simcore test_datadict test_comm test_driverlib test_cosim)
mkdir -p "$build"
buildLog=$build/build.log
reports=$build/reports

echo "tsan.sh: building ${programs[*]} with ThreadSanitizer in $build (log: $buildLog)"
start=$SECONDS
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
           -DVQ_SANITIZE=thread -DVQ_WERROR=ON -DVQ_BUILD_TESTS=ON -DVQ_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$jobs" --target "${programs[@]}" velmotra-app zafbrokerd; } >"$buildLog" 2>&1; then
  grep -v '^\[[0-9]*/[0-9]*\] ' "$buildLog" | tail -n 200
  echo "tsan.sh: the build failed (all of its output: $buildLog)"
  exit 1
fi
echo "tsan.sh: built in $((SECONDS - start)) s"

# Reports go to files, one per process: a program started by a test reports there too.
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$PWD/$reports/tsan"
labels=$(IFS='|'; echo "^(${programs[*]})\$")
rc=0
# The bulk storage test writes ten thousand cycles of two thousand quantities: minutes under
# ThreadSanitizer, and no threads the other storage tests do not have. A test that failed under
# load runs once more, alone, as in the other stages; its ThreadSanitizer reports count either way.
scripts/run_ctest.sh "$build" tsan.sh -L "$labels" -E 'BulkStore' || rc=$?

if compgen -G "$reports/tsan.*" >/dev/null; then
  echo "tsan.sh: ThreadSanitizer reports:"
  cat "$reports"/tsan.*
  echo "tsan.sh: $(grep -h -c '^WARNING: ThreadSanitizer' "$reports"/tsan.* | paste -sd+ | bc) report(s) in $reports"
  exit 1
fi
echo "tsan.sh: no ThreadSanitizer reports"
exit "$rc"
