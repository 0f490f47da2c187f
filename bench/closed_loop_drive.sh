#!/usr/bin/env bash
# Closed-loop drive benchmark: the example's Compact (Magic Formula 6.1 tires, Linear2D kinematics,
# mapped engine, friction clutch, five-speed gearbox, front differential, hydraulic brake) laps the
# example circuit under the course controller SteerControl and the speed controller VelControl,
# whose target speed changes every 100 s, for 600 s of simulated time in batch mode ("-bench").
# It prints the mean CPU time per 1 ms cycle and of each part of the cycle, as the program
# measures them, against the budget of each part, and the real-time factor; then the same drive
# again storing 440 quantities every cycle, and the time that storing adds per cycle. Each drive
# runs three times (VQ_BENCH_RUNS), the plain and the storing one in turn, and every figure is the
# median of its runs: on a shared machine a neighbour's load stretches single runs by up to a third.
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built (VQ_BENCH_APP names another velmotra-app to compare).
# Usage: bench/closed_loop_drive.sh [simulated seconds]   (default 600; VQ_BENCH_KEEP=1 keeps the
# project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-600}
runs=${VQ_BENCH_RUNS:-3}
. bench/common/drive.sh
bench_app

bench_project drive
# Six maneuvers of a sixth of the drive each, at speeds the circuit's 40 m turns allow.
{
  cat <<'RUN'
#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-TestRun 6
Vehicle = Compact
Road.FName = Circuit.rd6
Road.VhclRoute = Circuit
Road.VhclStartPos = 0 0 0
DrivMan.Init.Velocity = 50
DrivMan.Init.GearNo = 3
DrivMan.nDMan = 6
RUN
  n=0
  for v in 60 40 55 30 50 45; do
    echo "DrivMan.$n.TimeLimit = $(awk -v d="$duration" 'BEGIN { print d / 6 }')"
    echo "DrivMan.$n.LatDyn = SteerControl 0 1.5"
    echo "DrivMan.$n.LongDyn = VelControl $v"
    n=$((n + 1))
  done
} > "$project/Data/TestRun/Drive"
cd "$project"

# Runs the test run $2 with the options that follow; its screen output goes to the file $1, the CPU
# time the process used (user and system, s) to $1.cpu.
drive() {
  local out=$1 testrun=$2 rc=0 TIMEFORMAT='%U %S'
  shift 2
  { time "$app" -bench "$@" "$testrun" >"$out" 2>&1 || rc=$?; } 2>"$out.cpu"
  if [ $rc -ne 0 ]; then
    echo "closed_loop_drive: the run failed, its output:" >&2
    cat "$out" >&2
    exit 1
  fi
}

# The mean of one part of the cycle ("Vehicle", "Total", ...) from a run's output.
part1() { awk -v k="$1" '$1 == k && $3 == "us" { print $2 }' "$2"; }
# The median over a value's runs ($2 names the drive: plain or stored; $1 a function of one output).
median() {
  local f=$1 kind=$2 i
  shift 2
  for ((i = 1; i <= runs; i++)); do "$f" "$@" "$kind.$i.out"; done |
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
part() { median part1 "$2" "$1"; }
# The lowest and highest Total of a drive's runs.
spread() {
  for ((i = 1; i <= runs; i++)); do part1 Total "$1.$i.out"; done | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'
}

drive plain.1.out Drive
# Quantities to store: the first 440 of the dictionary the same drive builds, Time first.
"$app" -dump-dict "$project/dict" -qbench Drive >/dev/null 2>&1 || true
quants=$(awk '/^DDict:/ { on = 1; next }
              on && /^\t/ && $1 != "Time" && n < 439 { printf "%s ", $1; n++ }' dict)
nquants=$(( $(wc -w <<<"$quants") + 1 ))
{
  echo "DStore.dtFile = 0.001"
  echo "DStore.MaxFileSize_MB = -1"
  echo "DStore.OutQuants = Time $quants"
} | cat Data/TestRun/Drive - > Data/TestRun/DriveStored
drive stored.1.out DriveStored -dstore
for ((i = 2; i <= runs; i++)); do
  drive plain.$i.out Drive
  drive stored.$i.out DriveStored -dstore
done

# Budget of each part of the cycle in µs: the 8 µs the whole cycle may take, shared out.
budget() {
  case $1 in
    Vehicle) echo 5.0 ;; PowerTrain) echo 1.0 ;; DrivMan) echo 0.6 ;; VehicleControl) echo 0.2 ;;
    Brake) echo 0.2 ;; Sensors) echo 0.2 ;; Total) echo 8.0 ;; *) echo 0.1 ;;
  esac
}

echo "closed-loop drive of the Compact on the example circuit, ${duration} s, 1 ms cycle (-bench)"
printf '  %-15s %8s %8s\n' part "us/cycle" budget
for p in In DrivMan Traffic VehicleControl Vehicle Trailer Brake PowerTrain Sensors User Out ZafsPoll \
         ZafsEvalSend Total; do
  m=$(part "$p" plain)
  b=$(budget "$p")
  flag=$(awk -v m="$m" -v b="$b" 'BEGIN { if (m > b) print "  over" }')
  printf '  %-15s %8s %8s%s\n' "$p" "$m" "$b" "$flag"
done
realtime() { awk '$1 == "Real-time" { print $3 }' "$1"; }
rt=$(median realtime plain)
echo "  real-time factor: ${rt} x"
# Preemption on a busy machine stretches the wall-time shares above; the process's CPU time (start
# and end included, the writer thread's too) does not.
cpu1() { awk -v d="$duration" '{ printf "%.1f\n", ($1 + $2) / (d * 1000) * 1e6 }' "$1.cpu"; }
cpu() { median cpu1 "$1"; }
echo "  CPU time of the process: $(cpu plain) us/cycle"
echo "  Total of the ${runs} runs: $(spread plain) us/cycle (the figures above are their medians)"
total=$(part Total plain)
stored=$(part Total stored)
rtStored=$(median realtime stored)
echo "storing ${nquants} quantities every cycle: ${stored} us/cycle, real-time factor ${rtStored} x," \
     "$(awk -v a="$stored" -v b="$total" 'BEGIN { printf "%+.1f", a - b }') us/cycle (budget 1.0);" \
     "CPU time of the process $(cpu stored) us/cycle"
