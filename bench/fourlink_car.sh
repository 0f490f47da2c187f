#!/usr/bin/env bash
# A car on a McPherson front and a FourLink (or FourLinkExtend) rear multibody axle at 1 kHz: the
# Compact of tests/data/vehicle/FourLinkCar with the axles of the chassis test data laps the
# example circuit under the course controller SteerControl and the speed controller VelControl for
# 60 s of simulated time in batch mode ("-bench"), once with both axles on the LEIF integrator and
# once on the explicit one. It prints the mean CPU time per 1 ms cycle of the vehicle and of the whole
# cycle, as the program measures them, and the real-time factor (target: 60 us a cycle).
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built.
# Usage: bench/fourlink_car.sh [simulated seconds] [kind]   (default 60 and FourLink, the other kind
# FourLinkExtend; VQ_BENCH_KEEP=1 keeps the project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
kind=${2:-FourLink}
case $kind in FourLink | FourLinkExtend) ;; *) echo "fourlink_car: no axle kind '$kind'" >&2; exit 2 ;; esac
. bench/common/drive.sh
bench_app
src=$PWD

bench_project fourlink
mkdir -p "$project/Data/Chassis"
for integ in LEIF Explicit; do
  sed "s/FName = McPherson\$/FName = McPherson_$integ/; s/FName = FourLink\$/FName = ${kind}_$integ/" \
    "$src/tests/data/vehicle/FourLinkCar" > "$project/Data/Vehicle/FourLinkCar_$integ"
  for axle in McPherson $kind; do
    { cat "$src/tests/data/chassis/Data/Chassis/$axle"; echo "Integrator = $integ"; } \
      > "$project/Data/Chassis/${axle}_$integ"
  done
  axle_drive_testrun "$project/Data/TestRun/Drive_$integ" "FourLinkCar_$integ" "$duration"
done
echo "the Compact on a McPherson front and a $kind rear axle, ${duration} s on the example circuit, 1 ms cycle (-bench)"
axle_drive_runs fourlink_car
