#!/usr/bin/env bash
# Set-up, optimised build of velmotra-app in build/release, then one test run of the example project
# from the command line. The program's exit code is the script's: 0 when the run reached its end.
# Usage: scripts/run.sh [testrun]   (default: Straight, in examples/QuickStart/Data/TestRun)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target velmotra-app -j "${VQ_JOBS:-$(nproc)}"

app="$PWD/$build/linux64/bin/velmotra-app"
project=examples/QuickStart
cd "$project"
rc=0
"$app" -dstore "${1:-Straight}" || rc=$?
echo "run.sh: exit code $rc; session log, system log and results below $project/SimOutput"
exit "$rc"
