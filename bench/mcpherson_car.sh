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
build=${VQ_BENCH_BUILD_DIR:-build/bench}
if [ -z "${VQ_BENCH_BUILD_DIR:-}" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target velmotra-app -j "${VQ_JOBS:-$(nproc)}" >/dev/null
fi
case $build in /*) ;; *) build="$PWD/$build" ;; esac
app=$build/linux64/bin/velmotra-app
src=$PWD

project=$(mktemp -d /tmp/vq_bench_mcpherson.XXXXXX)
trap '[ -n "${VQ_BENCH_KEEP:-}" ] || rm -rf "$project"' EXIT
cp -r examples/QuickStart/Data "$project/"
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
  cat > "$project/Data/TestRun/Drive_$integ" <<RUN
#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-TestRun 6
Vehicle = TwoMcPherson_$integ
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
echo "the Compact on two $kind axles, ${duration} s on the example circuit, 1 ms cycle (-bench)"
for integ in LEIF Explicit; do
  if ! "$app" -bench "Drive_$integ" >"$integ.out" 2>&1; then
    echo "mcpherson_car: the run failed, its output:" >&2
    cat "$integ.out" >&2
    exit 1
  fi
  rt=$(awk '$1 == "Real-time" { print $3 }' "$integ.out")
  echo "  $integ: vehicle $(part Vehicle "$integ.out") us/cycle, total $(part Total "$integ.out") us/cycle," \
       "real-time factor ${rt} x"
done
