#!/usr/bin/env bash
# A car on a McPherson front and a TwistBeam rear multibody axle at 1 kHz: the Compact of
# tests/data/vehicle/FourLinkCar with its rear kinematics file the TwistBeam's and the axles of the
# chassis test data laps the example circuit under the course controller SteerControl and the
# speed controller VelControl for 60 s of simulated time in batch mode ("-bench"), once with both
# axles on the LEIF integrator and once on the explicit one. It prints the mean CPU time per 1 ms
# cycle of the vehicle and of the whole cycle, as the program measures them, and the real-time
# factor.
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built.
# Usage: bench/twistbeam_car.sh [simulated seconds]   (default 60; VQ_BENCH_KEEP=1 keeps the
# project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
. bench/common/drive.sh
bench_app
src=$PWD

bench_project twistbeam
mkdir -p "$project/Data/Chassis"
for integ in LEIF Explicit; do
  sed "s/FName = McPherson\$/FName = McPherson_$integ/; s/FName = FourLink\$/FName = TwistBeam_$integ/" \
    "$src/tests/data/vehicle/FourLinkCar" > "$project/Data/Vehicle/TwistBeamCar_$integ"
  for axle in McPherson TwistBeam; do
    { cat "$src/tests/data/chassis/Data/Chassis/$axle"; echo "Integrator = $integ"; } \
      > "$project/Data/Chassis/${axle}_$integ"
  done
  axle_drive_testrun "$project/Data/TestRun/Drive_$integ" "TwistBeamCar_$integ" "$duration"
done
echo "the Compact on a McPherson front and a TwistBeam rear axle, ${duration} s on the example circuit, 1 ms cycle (-bench)"
axle_drive_runs twistbeam_car
