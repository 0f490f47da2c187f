#!/usr/bin/env bash
# Instructions per call of a function while one benchmark of a benchmark program runs, counted by
# callgrind (valgrind): the function's instructions, its callees' included, over its calls, divided
# by the calls. Unlike wall time the count does not move with a shared machine's load.
# Usage: bench/icount.sh PROGRAM FILTER FUNCTION [CALLER] [MIN_TIME_S]
#   PROGRAM   a benchmark program (build/rel/bench/bench_kvttire)
#   FILTER    the benchmark's name (--benchmark_filter)
#   FUNCTION  the function the benchmark's loop calls once per step, as callgrind names it
#             (Tire_KVT_Calc, 'vq::linkaxle::LinkAxle::step(...)')
#   CALLER    counts only the calls from callers whose name holds this text (default: every
#             caller); 'driveLoop' leaves out the calls an axle's creation makes
#   MIN_TIME  the benchmark's --benchmark_min_time under valgrind (default 0.2)
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
prog=$1 filter=$2 func=$3 caller=${4:-} minTime=${5:-0.2}
out=$(mktemp /tmp/vq_icount.XXXXXX)
trap 'rm -f "$out" "$out".*' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --dump-instr=no "$prog" \
  --benchmark_filter="$filter" --benchmark_min_time="$minTime" >"$out.log" 2>&1 || {
  cat "$out.log" >&2
  exit 1
}
callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$out" >"$out.ann" 2>/dev/null
# In the caller tree a function's block is its callers ("  N (x%)  < caller (Cx) [obj]", N the
# instructions of the calls from there) followed by the function's own line ("N (x%)  *  file:name").
awk -v f="$func" -v c="$caller" '
  function num(s) { gsub(",", "", s); return s + 0 }
  /^ *[0-9,]+ .*< / {
    if (c != "" && index($0, c) == 0) next
    if (match($0, /\([0-9,]+x\)/)) {
      n += num(substr($0, RSTART + 1, RLENGTH - 3))
      ins += num($1)
    }
    next
  }
  /^ *[0-9,]+ .*\*  / {
    line = $0
    sub(/ \[[^]]*\]$/, "", line)
    name = line
    sub(/^.*\*  [^:]*:/, "", name)
    if (name == f) { found = 1; exit }
    n = 0; ins = 0
    next
  }
  /^$/ { n = 0; ins = 0 }
  END {
    if (!found || n == 0) { print "icount: no calls of " f " counted" > "/dev/stderr"; exit 1 }
    printf "%s: %.0f instructions per call (%d calls)\n", f, ins / n, n
  }' "$out.ann"
