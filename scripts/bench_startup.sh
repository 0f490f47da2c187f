#!/usr/bin/env bash
# Start-up benchmark: wall time of command-line runs of a 1 ms test run (program start, test-run
# start, the first and only cycle, end, exit), averaged over several runs; once with a broker
# daemon already running and once with every run starting its own. The optimised build is made
# as scripts/bench.sh makes it.
# Usage: scripts/bench_startup.sh [runs]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=${VQ_BENCH_BUILD_DIR:-build/bench}
if [ -z "${VQ_BENCH_BUILD_DIR:-}" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target velmotra-app zafbrokerd -j "${VQ_JOBS:-$(nproc)}" >/dev/null
fi
case $build in /*) ;; *) build="$PWD/$build" ;; esac
app="$build/linux64/bin/velmotra-app"
broker="$build/linux64/bin/zafbrokerd"

project=$(mktemp -d /tmp/vq_bench_startup.XXXXXX)
# A failing run ends the script: the broker it left running goes too.
cleanup() {
  [ -n "${ZAFBROKERPORT:-}" ] && ZAFBROKERPORT=$ZAFBROKERPORT "$broker" -quit >/dev/null 2>&1
  rm -rf "$project"
}
trap cleanup EXIT
cp -r examples/QuickStart/Data "$project/"
cat > "$project/Data/TestRun/OneMs" <<'RUN'
#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-TestRun 6
Vehicle = DemoCar
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 0.001
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
RUN
cd "$project"

# A UDP port nobody uses, for a broker of this benchmark only.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    if ! ZAFBROKERPORT=$p "$broker" -quit >/dev/null 2>&1; then echo "$p"; return; fi
  done
}

# Mean wall time in ms of $runs runs; every run must end with exit code 0.
measure() {
  local total=0 t0 t1
  for ((i = 0; i < runs; i++)); do
    [ -n "${1:-}" ] && "$1" before
    t0=$(date +%s%N)
    "$app" OneMs >/dev/null 2>&1 || { echo "bench_startup: run failed" >&2; exit 1; }
    t1=$(date +%s%N)
    [ -n "${1:-}" ] && "$1" after
    total=$((total + t1 - t0))
  done
  awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.1f", t / n / 1e6 }'
}

export ZAFBROKER="$broker"
export ZAFBROKERPORT
ZAFBROKERPORT=$(free_port)
"$broker"
running=$(measure)
ZAFBROKERPORT=$ZAFBROKERPORT "$broker" -quit

# The run starts its broker in the background and may end before the broker listens: the broker is
# asked to quit until it is up to hear it (at most a second).
quit_broker() {
  for ((k = 0; k < 100; k++)); do
    "$broker" -quit >/dev/null 2>&1 && return
    sleep 0.01
  done
}
fresh_broker() {
  if [ "$1" = before ]; then ZAFBROKERPORT=$(free_port); else quit_broker; fi
}
starting=$(measure fresh_broker)

echo "1 ms command-line run, broker running:        $running ms per run ($runs runs)"
echo "1 ms command-line run, run starts the broker: $starting ms per run ($runs runs)"
