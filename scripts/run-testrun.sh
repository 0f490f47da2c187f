#!/usr/bin/env bash
# Runs one test run of a project from the command line with its results stored, and ends with one
# line that says what the run did: the test run, the simulated time, the wall time and the real-time
# factor, the laps with their times (when the run drove whole laps), the exit code, the number of
# warnings (cones hit among them) with the session log's path, the result file (marked when the size
# limit DStore.MaxFileSize_MB cut it) and, when the run had errors, the first error's own text with
# its file and line. The program's own output is shown as it comes; with -v also the session log's
# lines. The exit code is the program's; 2 for a wrong call.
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

# Results and logs go below SimOutput, or below the directory that -simoutput names.
outdir=SimOutput
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [ "${args[i]}" = -simoutput ] && outdir=${args[i + 1]}
done

# With -v (or -v<level>) the program writes a status line into the session log every 2 s of
# simulated time (time, speed, lateral acceleration, engine speed, gear, pedals); the log's lines
# are then shown as they come, so that a long run shows its progress.
follow=0
for a in "$@"; do
  [[ $a =~ ^-v[0-9]*$ ]] && follow=1
done

# What the run writes is newer than this stamp.
stamp=$(mktemp) output=$(mktemp) status=$(mktemp)
trap 'rm -f "$stamp" "$output" "$status"' EXIT
start=$(date +%s.%N)
{ "$app" -dstore "$@" "$testrun" 2>&1; echo $? >"$status"; } | tee "$output" &
running=$!
if [ "$follow" = 1 ]; then
  log=""
  while [ -z "$log" ] && kill -0 "$running" 2>/dev/null; do
    sleep 0.2
    log=$(find "$outdir" -path '*/Log/*.log' -newer "$stamp" 2>/dev/null | head -n 1)
  done
  [ -n "$log" ] && tail -n +1 --pid="$running" -F "$log" 2>/dev/null
fi
wait "$running"
rc=$(cat "$status")
rc=${rc:-1}   # no status: the program did not get to end on its own
wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')

# The simulated time from the run's end line in the session log ("SIM_END" or "SIM_ABORT", test run,
# time), or in the program's output when it writes no log file (-screen, -bench).
logs=()
while IFS= read -r -d '' log; do
  logs+=("$log")
done < <(find "$outdir" -path '*/Log/*.log' -newer "$stamp" -print0 2>/dev/null | sort -z)
# What the run wrote: its session logs, or its output when it writes none (-screen, -bench).
runText() {
  if [ ${#logs[@]} -gt 0 ]; then cat "${logs[@]}" 2>/dev/null; else cat "$output"; fi
}
simulated=$(runText | awk -F'\t' '/^SIM_(END|ABORT)\t/ { t = $3 } END { sub(/s$/, "", t); print t }')
[ -n "$simulated" ] || simulated=$(awk -F'\t' '/^SIM_(END|ABORT)\t/ { t = $3 } END { sub(/s$/, "", t); print t }' "$output")
if [ -n "$simulated" ]; then
  timing=$(awk -v t="$simulated" -v w="$wall" \
    'BEGIN { printf "%s s simulated in %s s wall time (%.1f x real time)", t, w, (w > 0 ? t / w : 0) }')
else
  timing="nothing simulated, $wall s"
fi

# The laps of the run, one session-log line each ("Lap 1: 49.14 s").
lapTimes=$(runText | sed -n 's/^[[:space:]]*Lap [0-9]*: \([0-9.]*\) s$/\1 s/p' | paste -sd, - | sed 's/,/, /g')
laps=""
if [ -n "$lapTimes" ]; then
  n=$(echo "$lapTimes" | tr ',' '\n' | wc -l)
  [ "$n" = 1 ] && laps=", 1 lap ($lapTimes)" || laps=", $n laps ($lapTimes)"
fi

results=""
while IFS= read -r -d '' file; do
  cut=$(sed -n 's/^File\.Cut\.MaxFileSize_MB *= *//p' "$file.info" 2>/dev/null)
  [[ "$file" = /* ]] || file="$project/$file"
  [ -n "$cut" ] && file="$file (CUT at $cut MB by DStore.MaxFileSize_MB: later results missing)"
  results="${results:+$results, }$file"
done < <(find "$outdir" -newer "$stamp" \( -name '*.erg' -o -name '*.dat' \) -print0 2>/dev/null | sort -z)

# The warnings of the run, counted in its session log (in the program's output without one), the
# cones it hit ("Pylon 3 left hit, ...") among them, and where that log is.
warnings=$(runText | grep -c '^WARNING' || true)
cones=$(runText | grep -c '^[[:space:]]*Pylon [0-9]* .* hit, ' || true)
warnings=$((warnings + cones))
if [ ${#logs[@]} -gt 0 ]; then
  where=""
  for log in "${logs[@]}"; do
    [[ "$log" = /* ]] || log="$project/$log"
    where="${where:+$where, }$log"
  done
  where="session log: $where"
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
