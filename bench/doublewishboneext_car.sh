#!/usr/bin/env bash
# A car on a DoubleWishboneExtend front and a FourLinkExtend (or FourLink) rear multibody axle at
# 1 kHz: the Compact of tests/data/vehicle/DoubleWishboneCar with the axles of the chassis test
# data laps the example circuit under the course controller SteerControl and the speed controller
# VelControl for 60 s of simulated time in batch mode ("-bench"), once with both axles on the LEIF
# integrator and once on the explicit one. It prints the mean CPU time per 1 ms cycle of the
# vehicle and of the whole cycle, as the program measures them, and the real-time factor.
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built.
# Usage: bench/doublewishboneext_car.sh [simulated seconds] [rear kind]   (default 60 and
# FourLinkExtend, FourLink where the chassis test data have no FourLinkExtend axle;
# VQ_BENCH_KEEP=1 keeps the project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
rear=FourLinkExtend
[ -f tests/data/chassis/Data/Chassis/FourLinkExtend ] || rear=FourLink
rear=${2:-$rear}
case $rear in FourLink | FourLinkExtend) ;; *) echo "doublewishboneext_car: no rear axle kind '$rear'" >&2; exit 2 ;; esac
. bench/common/drive.sh
bench_app
src=$PWD

bench_project doublewishboneext
mkdir -p "$project/Data/Chassis"
for integ in LEIF Explicit; do
  sed "s/FName = DoubleWishbone\$/FName = DoubleWishboneExtend_$integ/; s/FName = FourLink\$/FName = ${rear}_$integ/" \
    "$src/tests/data/vehicle/DoubleWishboneCar" > "$project/Data/Vehicle/DoubleWishboneExtendCar_$integ"
  for axle in DoubleWishboneExtend $rear; do
    { cat "$src/tests/data/chassis/Data/Chassis/$axle"; echo "Integrator = $integ"; } \
      > "$project/Data/Chassis/${axle}_$integ"
  done
  axle_drive_testrun "$project/Data/TestRun/Drive_$integ" "DoubleWishboneExtendCar_$integ" "$duration"
done
echo "the Compact on a DoubleWishboneExtend front and a $rear rear axle, ${duration} s on the example circuit, 1 ms cycle (-bench)"
axle_drive_runs doublewishboneext_car
