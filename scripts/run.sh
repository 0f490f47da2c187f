#!/usr/bin/env bash
# Set-up, optimised build of velmotra-app in build/release, then one test run of the example project
# (examples/QuickStart, its sensor-model FMU built into its Plugins) from the command line with its
# results stored; the last line says what the run did (scripts/run-testrun.sh). The program's exit
# code is the script's: 0 when the run reached its end. Options after the test run go to the program
# (for example -bench, -configext ascii).
# Usage: scripts/run.sh [testrun [program options...]]   (default: Lap)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target velmotra-app example_plugins -j "${VQ_JOBS:-$(nproc)}"

testrun=${1:-Lap}
[ $# -gt 0 ] && shift
exec scripts/run-testrun.sh "$PWD/$build/linux64/bin/velmotra-app" examples/QuickStart "$testrun" "$@"
