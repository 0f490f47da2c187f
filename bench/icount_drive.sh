#!/usr/bin/env bash
# Instructions per 1 ms cycle of a test run in batch mode ("-bench"), counted by callgrind
# (valgrind): the test run driven twice, for T1 and for T2 seconds of simulated time, and the
# difference of the two counts divided by the cycles between, so the start and the end drop out.
# Unlike wall time the count does not move with a shared machine's load.
# Usage: bench/icount_drive.sh PROJECT TESTRUN [T1 T2] [PROGRAM]
#   PROJECT   a project directory (VQ_BENCH_KEEP=1 bench/fourlink_car.sh keeps its project)
#   TESTRUN   a test run of the project; its maneuvers' time limits are set to share T1 or T2
#   T1 T2     simulated seconds (default 1 and 3)
#   PROGRAM   the velmotra-app to run (default build/rel/linux64/bin/velmotra-app)
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
project=$1 testrun=$2 t1=${3:-1} t2=${4:-3}
app=$(realpath "${5:-$(dirname "$0")/../build/rel/linux64/bin/velmotra-app}")
cd "$project"
count() {
  local run="Data/TestRun/${testrun}_icount$1" out
  awk -v t="$1" '/^DrivMan.nDMan *=/ { n = $3 } { l[NR] = $0 }
    END { for (i = 1; i <= NR; i++) {
            if (l[i] ~ /^DrivMan\.[0-9]+\.TimeLimit *=/) { split(l[i], w, "="); l[i] = w[1] "= " t / n }
            print l[i] } }' "Data/TestRun/$testrun" > "$run"
  out=$(mktemp /tmp/vq_icount.XXXXXX)
  valgrind --tool=callgrind --callgrind-out-file="$out" --dump-instr=no "$app" -bench "${run#Data/TestRun/}" \
    >"$out.log" 2>&1 || { cat "$out.log" >&2; rm -f "$out" "$out.log" "$run"; exit 1; }
  awk '/^summary:/ { print $2 }' "$out"
  rm -f "$out" "$out.log" "$run"
}
i1=$(count "$t1")
i2=$(count "$t2")
awk -v a="$i1" -v b="$i2" -v t1="$t1" -v t2="$t2" -v r="$testrun" \
  'BEGIN { printf "%s: %.0f instructions per cycle\n", r, (b - a) / ((t2 - t1) * 1000) }'
