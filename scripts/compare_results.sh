#!/usr/bin/env bash
# Whether a change leaves every result as it was, to the bit: the example's test runs and the
# drives of the axle car benches (bench/*_car.sh, each kind with both integrators) run with two
# programs, the one before the change and the one after, and every result file of each run is
# compared byte for byte: the result file and its .info (without the start date and the random
# check header of its binary values), the driver's course and speed files. A refactor, a new file
# layout or a reformat must pass it. For a result file that differs, the first quantities that do
# follow, with the time they begin to and the largest difference (scripts/erg.py diff). The
# example's co-simulation run takes each program's own sensor-model FMU from the build beside it
# (<build>/examples/QuickStart/src/DistanceSensor).
# Usage: scripts/compare_results.sh OLD_APP NEW_APP [SECONDS]
#   OLD_APP, NEW_APP  the two velmotra-app programs, each in its build (<build>/linux64/bin;
#                     build them in two worktrees or build dirs)
#   SECONDS           simulated seconds of each axle car drive (default 20)
# Prints a line per run and exits 1 when any result differs; VQ_COMPARE_KEEP=1 keeps the runs'
# directories in /tmp.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
cd "$(dirname "$0")/.."
old=$(realpath "$1") new=$(realpath "$2") seconds=${3:-20}
# The example's sensor model as the program's build made it (the target example_fmus).
fmuOf() {
  echo "$(dirname "$(dirname "$(dirname "$1")")")/examples/QuickStart/src/DistanceSensor/DistanceSensor.fmu"
}
for app in "$old" "$new"; do
  [ -x "$app" ] || { echo "compare_results: no program $app" >&2; exit 2; }
  [ -f "$(fmuOf "$app")" ] ||
    { echo "compare_results: no sensor model $(fmuOf "$app") beside $app (its build's target example_fmus)" >&2; exit 2; }
done
tmp=$(mktemp -d /tmp/vq_compare.XXXXXX)
trap '[ -n "${VQ_COMPARE_KEEP:-}" ] || rm -rf "$tmp"' EXIT

# The axle car benches' projects, made by the benches themselves (their drives run once with the
# old program on the way).
declare -A benches=(
  [mcpherson]="bench/mcpherson_car.sh $seconds McPherson"
  [mcphersonext]="bench/mcpherson_car.sh $seconds McPhersonExtend"
  [fourlink]="bench/fourlink_car.sh $seconds FourLink"
  [fourlinkext]="bench/fourlink_car.sh $seconds FourLinkExtend"
  [doublewishbone]="bench/doublewishbone_car.sh $seconds"
  [doublewishboneext]="bench/doublewishboneext_car.sh $seconds"
  [twistbeam]="bench/twistbeam_car.sh $seconds"
)
mkdir -p "$tmp/projects/example"
cp -r examples/QuickStart/Data "$tmp/projects/example/"
for name in "${!benches[@]}"; do
  read -r -a cmd <<<"${benches[$name]}"
  if ! VQ_BENCH_BUILD_DIR=unused VQ_BENCH_APP="$old" VQ_BENCH_PROJECT="$tmp/projects/$name" "${cmd[@]}" \
      >"$tmp/$name.bench.out" 2>&1; then
    cat "$tmp/$name.bench.out" >&2
    echo "compare_results: ${benches[$name]} failed" >&2
    exit 1
  fi
done

# The test runs of a project: the example's, a bench's drives.
runsOf() {
  if [ "${1##*/}" = example ]; then
    (cd "$1/Data/TestRun" && ls)
  else
    (cd "$1/Data/TestRun" && ls Drive_*)
  fi
}

# An .info file as it compares: without the start date, and without the 32 characters of the
# check header that begin each binary value (they hold a random mask).
infoText() {
  awk '/^File\.DateInSeconds/ { next }
       bin { bin = 0; if (/^\t/) $0 = "\t" substr($0, 34) }
       /^[^\t#][^ =]*:$/ { bin = 1 }
       { print }' "$1"
}

# Each project's test runs with one program, in a copy of its own; results named without the
# start time, all in one directory.
drive() {
  local which=$1 app=$2 project=$3 run
  local dir=$tmp/$which/${project##*/}
  mkdir -p "$dir"
  cp -r "$project/Data" "$dir/"
  if [ "${project##*/}" = example ]; then
    mkdir -p "$dir/Plugins"
    cp examples/QuickStart/Plugins/DistanceSensor.pluginfo "$(fmuOf "$app")" "$dir/Plugins/"
  fi
  printf '\nDStore.OutFNameWithTime = 0\nDStore.OutSubDir = results\n' >>"$dir/Data/Config/SimParameters"
  for run in $(runsOf "$project"); do
    (cd "$dir" && "$app" -dstore "$run" >"$run.out" 2>&1) || echo "$which: $run ended with exit code $?" >>"$tmp/exits"
  done
}
for project in "$tmp"/projects/*; do
  drive old "$old" "$project"
  drive new "$new" "$project"
done

rc=0
[ -f "$tmp/exits" ] && cat "$tmp/exits"
for project in "$tmp"/projects/*; do
  name=${project##*/}
  for run in $(runsOf "$project"); do
    a=$(echo "$tmp"/old/"$name"/SimOutput/*/results) b=$(echo "$tmp"/new/"$name"/SimOutput/*/results)
    files=$(cd "$a" 2>/dev/null && ls | grep "^$run\." || true)
    if [ -z "$files" ]; then
      echo "DIFFERENT $name/$run: no result files"
      rc=1
      continue
    fi
    differ=()
    # A file only the new program writes differs too.
    for f in $(cd "$b" 2>/dev/null && ls | grep "^$run\." || true); do
      [ -f "$a/$f" ] || differ+=("$f (new only)")
    done
    for f in $files; do
      if [[ $f == *.info ]]; then
        [ -f "$b/$f" ] && cmp -s <(infoText "$a/$f") <(infoText "$b/$f") || differ+=("$f")
      else
        cmp -s "$a/$f" "$b/$f" || differ+=("$f")
      fi
    done
    if [ ${#differ[@]} -eq 0 ]; then
      echo "same      $name/$run ($(echo $files | wc -w) files)"
    else
      echo "DIFFERENT $name/$run: ${differ[*]}"
      rc=1
      # What differs in a result file: the first quantities that do, when and by how much.
      for f in "${differ[@]}"; do
        [[ $f == *.erg || $f == *.dat ]] && [ -f "$b/$f" ] || continue
        scripts/erg.py diff "$a/$f" "$b/$f" 2>&1 | awk -v n=6 'NR <= n { print "          " $0 } END { if (NR > n) print "          ... (" NR - n " lines more: scripts/erg.py diff)" }' || true
      done
    fi
  done
done
[ "$rc" -eq 0 ] && echo "compare_results: every result file is the same" ||
  echo "compare_results: results differ (the runs: $tmp, kept)"
[ "$rc" -eq 0 ] || VQ_COMPARE_KEEP=1
exit "$rc"
