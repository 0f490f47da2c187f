#!/usr/bin/env bash
# Runs a batch of test runs of a project, spread by GNU parallel over the cores of this machine or
# over other hosts, each with its results stored in a directory of its own, and gathers what they
# did when all have ended.
#
# Usage: scripts/run-batch.sh <program> <project directory> <batch directory> <test run>...
#        scripts/run-batch.sh --gather <batch directory> <test run>...
#
# Each test run goes to scripts/run-testrun.sh with -simoutput <batch directory>/runs/<test run>, so
# its result file and session log lie there; its output, ending with the line that says what the run
# did, goes to <batch directory>/runs/<test run>.txt. The gathering writes those last lines, one per
# test run, into <batch directory>/summary.txt and ends it with a line counting the runs that failed
# (a run with no such line did not end: it is counted as failed). --gather does only that, for runs
# started otherwise (the tasks of a Slurm array job). The exit code is 0 when every run ended with
# exit code 0, 1 otherwise, 2 for a wrong call.
#
# A test run's name is a file name: not empty, not "." or "..", without "/" or a control character
# (a line break), and not starting with "-" (the program would take it for an option). Nothing is
# written through a link: a run's output and the summary are written beside and renamed into place,
# and a run directory that is a link is refused.
#
# GNU parallel's options come from the environment variable PARALLEL, e.g. PARALLEL="-j 4" or, for
# other hosts that see the program, the project and the batch directory at the same paths,
# PARALLEL="-S 8/node1,8/node2".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: $0 <program> <project directory> <batch directory> <test run>..." >&2
  echo "       $0 --gather <batch directory> <test run>..." >&2
  exit 2
}

# The test runs' last lines into summary.txt and on the screen; 1 when one did not end with 0.
gather() {
  local batch=$1 run line failed=() n=0 summary
  shift
  summary=$(mktemp "$batch/.summary.XXXXXX") || exit 2
  for run in "$@"; do
    n=$((n + 1))
    line=$(tail -n 1 "$batch/runs/$run.txt" 2>/dev/null)
    if [[ $line != "run: $run, "* ]]; then
      line="run: $run, did not end (no end line in $batch/runs/$run.txt)"
      failed+=("$run")
    elif [[ $line != *", exit code 0, "* ]]; then
      failed+=("$run")
    fi
    echo "$line" >>"$summary"
  done
  local runs="$n runs"
  [ "$n" = 1 ] && runs="1 run"
  if [ ${#failed[@]} -eq 0 ]; then
    line="batch: $runs, all ended with exit code 0"
  else
    line="batch: $runs, ${#failed[@]} failed: ${failed[*]}"
  fi
  echo "$line" >>"$summary"
  chmod 644 "$summary"
  mv -f -T "$summary" "$batch/summary.txt" || { rm -f "$summary"; exit 2; }   # replaces a link, never writes through it
  cat "$batch/summary.txt"
  [ ${#failed[@]} -eq 0 ]
}

# Each test run once (two of the same name would write into the same directory), each a name that
# stays inside the batch directory and that the program takes for a test run.
checkRuns() {
  [ $# -gt 0 ] || usage
  local run dup
  for run in "$@"; do
    if [ -z "$run" ] || [ "$run" = . ] || [ "$run" = .. ] || [[ $run == */* || $run == -* || $run == *[[:cntrl:]]* ]]; then
      printf '%s: %q is not a test run name: it must be a file name (no "/", not "." or "..", no control character) that does not start with "-"\n' \
        "$0" "$run" >&2
      exit 2
    fi
  done
  dup=$(printf '%s\n' "$@" | sort | uniq -d | head -n 1)
  if [ -n "$dup" ]; then
    echo "$0: test run '$dup' is named twice; each test run of a batch writes into a directory of its name" >&2
    exit 2
  fi
}

if [ "${1:-}" = --gather ]; then
  [ $# -ge 3 ] || usage
  batch=$2
  shift 2
  checkRuns "$@"
  gather "$batch" "$@"
  exit
fi

[ $# -ge 4 ] || usage
checkRuns "${@:4}"
if ! command -v parallel >/dev/null 2>&1; then
  echo "$0: GNU parallel is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
# Absolute paths: the runs start in the project directory, or on other hosts.
app=$(realpath -e "$1") || { echo "$0: no program '$1'" >&2; exit 2; }
project=$(realpath -e "$2") || { echo "$0: no project directory '$2'" >&2; exit 2; }
mkdir -p "$3" || exit 2
batch=$(realpath -e "$3")
shift 3
if [ -L "$batch/runs" ]; then
  echo "$0: $batch/runs is a link; the runs are not written through it" >&2
  exit 2
fi
mkdir -p "$batch/runs" || exit 2
for run in "$@"; do
  if [ -L "$batch/runs/$run" ]; then
    echo "$0: $batch/runs/$run is a link; the run is not written through it" >&2
    exit 2
  fi
  mkdir -p "$batch/runs/$run" || exit 2
done

# -q passes every word to the run as it is (blanks in paths included), here and on other hosts. The
# output goes to a new file beside <run>.txt, renamed to it when the run has ended.
parallel --will-cite -q bash -c 'out=$(mktemp "$5/runs/.$4.XXXXXX") || exit 2
  "$1" "$2" "$3" "$4" -simoutput "$5/runs/$4" >"$out" 2>&1
  rc=$?
  chmod 644 "$out"
  mv -f -T "$out" "$5/runs/$4.txt" || { rm -f "$out"; exit 2; }
  exit $rc' _ "$here/run-testrun.sh" "$app" "$project" {} "$batch" ::: "$@"
gather "$batch" "$@"
