#!/usr/bin/env bash
# Runs one test run of a project from the command line with its results stored, and ends with one
# line that says what the run did: the test run, the simulated time, the wall time and the real-time
# factor, the laps with their times (when the run drove whole laps), the exit code, the number of
# warnings (cones hit among them) with the session log's path, the result file (marked when the size
# limit DStore.MaxFileSize_MB cut it, or PARTIAL when the run was killed before it finished the
# file) and, when the run had errors, the first error's own text with its file and line. The program's own output is shown as it comes; with -v also the session log's
# lines. The exit code is the program's; 2 for a wrong call.
#
# The line names this run's files only, whatever else writes into the same output directory (runs
# started beside it): the program writes its session log under a name given here with -logfile
# (unless the options give one), and that log names each result file the run wrote. SIGTERM, SIGINT
# and SIGHUP sent to this script reach the program once (a second one within a second is the same
# request, as a process group's signal and a signal to the script alone arrive together): the
# program ends the run as an interrupted one, and the line follows. Should this script be killed,
# the program gets SIGTERM.
# Usage: scripts/run-testrun.sh <program> <project directory> <test run> [program options...]
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 <program> <project directory> <test run> [program options...]" >&2
  exit 2
fi
app=$1 project=$2 testrun=$3
shift 3
# The program would take a name like "-V" for an option and run nothing.
case $testrun in
  "" | -*) echo "$0: '$testrun' is not a test run name (it must not be empty or start with '-')" >&2; exit 2 ;;
esac
# The program runs in the project: a path relative to here must be made absolute first (a bare name
# is looked up in PATH, as the shell does).
[[ $app == */* && $app != /* ]] && app=$PWD/$app
cd "$project" || exit 2

# Results go below SimOutput, or below the directory that -simoutput names; logs there too, or
# below the directory that -logdir names.
outdir=SimOutput logdir="" hostdir="" logfile=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case ${args[i]} in
    -simoutput) outdir=${args[i + 1]} ;;
    -logdir) logdir=${args[i + 1]} ;;
    -hostdir) hostdir=${args[i + 1]} ;;
    -logfile) logfile=${args[i + 1]} ;;
  esac
done
logroot=${logdir:-$outdir}

# With -v (or -v<level>) the program writes a status line into the session log every 2 s of
# simulated time (time, speed, lateral acceleration, engine speed, gear, pedals); the log's lines
# are then shown as they come, so that a long run shows its progress.
follow=0
for a in "$@"; do
  [[ $a =~ ^-v[0-9]*$ ]] && follow=1
done

# The session log's file name: the program keeps the canonical path of -logfile with every "/"
# made "_", in its log directory. A name of this run's own is given as "/<name>" (kept as
# "_<name>"): host, start time and this script's process number, as no other run has it. A log of
# the caller's own may hold earlier runs: only what this run adds to it is read.
logopt=()
if [ -z "$logfile" ]; then
  host=${hostdir:-$(uname -n)}
  name="${host//\//_}_$(date +%Y%m%d_%H%M%S)_$$.log"
  logopt=(-logfile "/$name")
  logname=_$name
else
  [[ $logfile == /* ]] || logfile=$(pwd -P)/$logfile
  logname=$(realpath -m -s "$logfile")
  logname=${logname//\//_}
fi
findLog() {
  find "$logroot" -maxdepth 3 -path "*/Log/$logname" -type f 2>/dev/null | head -n 1
}
logoffset=0
if [ -n "$logfile" ]; then
  earlier=$(findLog)
  [ -n "$earlier" ] && logoffset=$(stat -c %s "$earlier" 2>/dev/null || echo 0)
fi

output=$(mktemp)
pid="" tails=() early=""
cleanup() {
  rm -f "$output"
}
trap cleanup EXIT

# A stop signal to this script goes on to the program; one that comes before the program has
# started is passed on once it has.
lastForward=0
forward() {
  [ -n "$pid" ] || { early=$1; return; }
  local now=${EPOCHREALTIME/[.,]/}
  ((now - lastForward < 1000000)) && return
  lastForward=$now
  kill -s "$1" "$pid" 2>/dev/null
}
trap 'forward TERM' TERM
trap 'forward INT' INT
trap 'forward HUP' HUP

start=$(date +%s.%N)
# The program in a process group of its own: a signal to this script's group (Ctrl-C, GNU
# parallel's --timeout) reaches it through this script alone, once. With this script gone it gets
# SIGTERM (setpriv's parent-death signal), so that it never runs on unwatched.
launcher=(setsid)
command -v setpriv >/dev/null 2>&1 && launcher+=(setpriv --pdeathsig TERM --)
"${launcher[@]}" "$app" "${logopt[@]}" -dstore "$@" "$testrun" >"$output" 2>&1 </dev/null &
pid=$!
[ -n "$early" ] && forward "$early"
tail -n +1 -s 0.1 --pid="$pid" -f "$output" 2>/dev/null &
tails+=($!)

if [ "$follow" = 1 ]; then
  log=""
  while [ -z "$log" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
    log=$(findLog)
  done
  if [ -n "$log" ]; then
    tail -c +$((logoffset + 1)) -s 0.1 --pid="$pid" -F "$log" 2>/dev/null &
    tails+=($!)
  fi
fi

# Until the program has ended: a signal trapped here breaks the wait, the program runs on.
while :; do
  wait "$pid"
  rc=$?
  kill -0 "$pid" 2>/dev/null && continue
  if [ "$rc" -gt 128 ]; then
    # A trap may have broken the wait just as the program ended: its status is still to be had.
    wait "$pid" 2>/dev/null
    again=$?
    [ "$again" != 127 ] && rc=$again
  fi
  break
done
wait "${tails[@]}" 2>/dev/null
wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')

log=$(findLog)
# What the run wrote: what it added to its session log, or its output when it writes none
# (-screen, -bench).
runText() {
  if [ -n "$log" ]; then tail -c +$((logoffset + 1)) "$log" 2>/dev/null; else cat "$output"; fi
}
# The simulated time from the run's end line in the session log ("SIM_END" or "SIM_ABORT", test run,
# time), or in the program's output when it writes no log file.
simulated=$(runText | awk -F'\t' '/^SIM_(END|ABORT)\t/ { t = $3 } END { sub(/s$/, "", t); print t }')
[ -n "$simulated" ] || simulated=$(awk -F'\t' '/^SIM_(END|ABORT)\t/ { t = $3 } END { sub(/s$/, "", t); print t }' "$output")
if [ -n "$simulated" ]; then
  timing=$(awk -v t="$simulated" -v w="$wall" \
    'BEGIN { printf "%s s simulated in %s s wall time (%.1f x real time)", t, w, (w > 0 ? t / w : 0) }')
elif [ "$rc" -gt 128 ]; then
  # Killed (SIGKILL, the out-of-memory killer) or crashed: no end line says how far it came.
  timing="killed by signal $((rc - 128)) before its end line, $wall s wall time"
else
  timing="nothing simulated, $wall s"
fi

# The laps of the run, one session-log line each ("Lap 1: 49.24 s").
lapTimes=$(runText | sed -n 's/^[[:space:]]*Lap [0-9]*: \([0-9.]*\) s$/\1 s/p' | paste -sd, - | sed 's/,/, /g')
laps=""
if [ -n "$lapTimes" ]; then
  n=$(echo "$lapTimes" | tr ',' '\n' | wc -l)
  [ "$n" = 1 ] && laps=", 1 lap ($lapTimes)" || laps=", $n laps ($lapTimes)"
fi

# The result files the run's session log names, as the program's paths: relative ones to the
# project, where it ran. The log names each file as it opens ("Writing results to") and as the run
# finishes it ("Results written to"); one opened, never finished and still there is the partial
# file of a run that was killed or crashed, its .info without the keys of a finished file.
fileLines=$(runText | sed -n -e "s/^[[:space:]]*DStore: Writing results to '\(.*\)'$/o \1/p" \
  -e "s/^[[:space:]]*DStore: Results written to '\(.*\)'$/w \1/p")
finished=$(sed -n 's/^w //p' <<<"$fileLines")
results=""
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if grep -qxF -- "$file" <<<"$finished"; then
    mark=$(sed -n 's/^File\.Cut\.MaxFileSize_MB *= *//p' "$file.info" 2>/dev/null)
    [ -n "$mark" ] && mark=" (CUT at $mark MB by DStore.MaxFileSize_MB: later results missing)"
  elif [ -f "$file" ]; then
    mark=" (PARTIAL: the run ended before it finished the file)"
  else
    continue # dropped by the run
  fi
  shown=${file#./}
  [[ "$shown" = /* ]] || shown="$project/$shown"
  results="${results:+$results, }$shown$mark"
done < <(sed 's/^[ow] //' <<<"$fileLines" | awk '!seen[$0]++')

# The warnings of the run, counted in its session log (in the program's output without one), the
# cones it hit ("Pylon 3 left hit, ...") among them, and where that log is.
warnings=$(runText | grep -c '^WARNING' || true)
cones=$(runText | grep -c '^[[:space:]]*Pylon [0-9]* .* hit, ' || true)
warnings=$((warnings + cones))
if [ -n "$log" ]; then
  shown=$log
  [[ "$shown" = /* ]] || shown="$project/$shown"
  where="session log: $shown"
else
  where="no session log"
fi
[ "$warnings" = 1 ] && warned="1 warning" || warned="$warnings warnings"
if [ "$cones" -gt 0 ]; then
  [ "$cones" = 1 ] && where="1 cone hit, $where" || where="$cones cones hit, $where"
fi

# The first error as the log has it: its line, and the lines of detail under it (one tab deep:
# the file's line number and cause of a syntax error), joined into one.
firstError=$(runText | awk '
  found && /^\t[^\t]/ { sub(/^\t[ ]*/, ""); text = text (more++ ? " " : ": ") $0; next }
  found { exit }
  /^ERROR\t/ { sub(/^ERROR\t+/, ""); text = $0; found = 1 }
  END { print text }')

echo "run: $testrun, $timing$laps, exit code $rc, $warned ($where), results: ${results:-none}${firstError:+; first error: $firstError}"
exit "$rc"
