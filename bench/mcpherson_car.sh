#!/usr/bin/env bash
# A car on two McPherson (or McPhersonExtend) multibody axles at 1 kHz: the Compact of
# tests/data/vehicle/McPhersonCar with the kind's axle of the chassis test data on its front and,
# moved back by the wheelbase with its reference point, on its rear too, laps the example circuit
# under the course controller SteerControl and the speed controller VelControl for 60 s of
# simulated time in batch mode ("-bench"), once with the LEIF integrator and once with the
# explicit one. It prints the mean CPU time per 1 ms cycle of the vehicle and of the whole cycle,
# as the program measures them, and the real-time factor.
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built.
# Usage: bench/mcpherson_car.sh [simulated seconds] [kind]   (default 60 and McPherson, the other
# kind McPhersonExtend; VQ_BENCH_KEEP=1 keeps the project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
kind=${2:-McPherson}
case $kind in McPherson | McPhersonExtend) ;; *) echo "mcpherson_car: no axle kind '$kind'" >&2; exit 2 ;; esac
. bench/common/drive.sh
bench_app
src=$PWD

bench_project mcpherson
mkdir -p "$project/Data/Chassis"
# The vehicle: the rear suspension's block replaced by the front's with the rear's prefix.
vehicle=$src/tests/data/vehicle/McPhersonCar
front=$(awk '/^# --- Front suspension/ { on = 1 } /^# --- Rear suspension/ { on = 0 } on' "$vehicle")
for integ in LEIF Explicit; do
  awk -v block="$(sed 's/^SuspF\./SuspR./; s/FName = McPherson$/FName = McPherson_Rear/' <<<"$front")" '
    /^# --- Rear suspension/ { print block; skip = 1; next }
    /^# --- / { skip = 0 }
    !skip' "$vehicle" |
    sed "s/FName = McPherson\$/FName = ${kind}_$integ/; s/FName = McPherson_Rear\$/FName = ${kind}_Rear_$integ/" \
    > "$project/Data/Vehicle/TwoMcPherson_$integ"
  { cat "$src/tests/data/chassis/Data/Chassis/$kind"; echo "Integrator = $integ"; } \
    > "$project/Data/Chassis/${kind}_$integ"
  { cat "$src/tests/data/chassis/Data/Chassis/$kind"; echo "Integrator = $integ";
    echo "RefPointInputSystem = 1.8 0 0"; } > "$project/Data/Chassis/${kind}_Rear_$integ"
  axle_drive_testrun "$project/Data/TestRun/Drive_$integ" "TwoMcPherson_$integ" "$duration"
done
echo "the Compact on two $kind axles, ${duration} s on the example circuit, 1 ms cycle (-bench)"
axle_drive_runs mcpherson_car
