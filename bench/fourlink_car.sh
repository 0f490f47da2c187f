#!/usr/bin/env bash
# A car on a McPherson front and a FourLink rear multibody axle at 1 kHz: the Compact of
# tests/data/vehicle/FourLinkCar with the axles of the chassis test data laps the example circuit
# under the course controller SteerControl and the speed controller VelControl for 60 s of
# simulated time in batch mode ("-bench"), once with both axles on the LEIF integrator and once on
# the explicit one. It prints the mean CPU time per 1 ms cycle of the vehicle and of the whole
# cycle, as the program measures them, and the real-time factor (target: 60 us a cycle).
# The optimised build is made as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a
# build directory with velmotra-app built.
# Usage: bench/fourlink_car.sh [simulated seconds]   (default 60; VQ_BENCH_KEEP=1 keeps the
# project with the runs' output in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-60}
build=${VQ_BENCH_BUILD_DIR:-build/bench}
if [ -z "${VQ_BENCH_BUILD_DIR:-}" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target velmotra-app -j "${VQ_JOBS:-$(nproc)}" >/dev/null
fi
case $build in /*) ;; *) build="$PWD/$build" ;; esac
app=$build/linux64/bin/velmotra-app
src=$PWD

project=$(mktemp -d /tmp/vq_bench_fourlink.XXXXXX)
trap '[ -n "${VQ_BENCH_KEEP:-}" ] || rm -rf "$project"' EXIT
cp -r examples/QuickStart/Data "$project/"
mkdir -p "$project/Data/Chassis"
for integ in LEIF Explicit; do
  sed "s/FName = McPherson\$/FName = McPherson_$integ/; s/FName = FourLink\$/FName = FourLink_$integ/" \
    "$src/tests/data/vehicle/FourLinkCar" > "$project/Data/Vehicle/FourLinkCar_$integ"
  for axle in McPherson FourLink; do
    { cat "$src/tests/data/chassis/Data/Chassis/$axle"; echo "Integrator = $integ"; } \
      > "$project/Data/Chassis/${axle}_$integ"
  done
  cat > "$project/Data/TestRun/Drive_$integ" <<RUN
#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-TestRun 6
Vehicle = FourLinkCar_$integ
Road.FName = Circuit.rd6
Road.VhclRoute = Circuit
Road.VhclStartPos = 0 0 0
DrivMan.Init.Velocity = 50
DrivMan.Init.GearNo = 3
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = $duration
DrivMan.0.LatDyn = SteerControl 0 1.5
DrivMan.0.LongDyn = VelControl 50
RUN
done
cd "$project"
part() { awk -v k="$1" '$1 == k && $3 == "us" { print $2 }' "$2"; }
echo "the Compact on a McPherson front and a FourLink rear axle, ${duration} s on the example circuit, 1 ms cycle (-bench)"
for integ in LEIF Explicit; do
  if ! "$app" -bench "Drive_$integ" >"$integ.out" 2>&1; then
    echo "fourlink_car: the run failed, its output:" >&2
    cat "$integ.out" >&2
    exit 1
  fi
  rt=$(awk '$1 == "Real-time" { print $3 }' "$integ.out")
  echo "  $integ: vehicle $(part Vehicle "$integ.out") us/cycle, total $(part Total "$integ.out") us/cycle," \
       "real-time factor ${rt} x"
done
