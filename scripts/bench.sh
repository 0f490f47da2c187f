#!/usr/bin/env bash
# Optimised build of the benchmark programs, then runs each one (or those named as arguments);
# without arguments also the start-up benchmark (scripts/bench_startup.sh), the closed-loop drive
# (bench/closed_loop_drive.sh), the car on two McPherson and on two McPhersonExtend axles
# (bench/mcpherson_car.sh), the car on a McPherson front and a FourLink or a FourLinkExtend rear
# axle (bench/fourlink_car.sh), the car on a DoubleWishbone front and a FourLink rear axle
# (bench/doublewishbone_car.sh), the car on a DoubleWishboneExtend front and a FourLinkExtend
# rear axle (bench/doublewishboneext_car.sh) and the car on a McPherson front and a TwistBeam
# rear axle (bench/twistbeam_car.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${VQ_JOBS:-$(nproc)}"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find "$build/bench" -maxdepth 1 -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
for n in "${names[@]}"; do
  echo "== $n"
  "$build/bench/$n"
done
if [ $# -eq 0 ]; then
  echo "== start-up (scripts/bench_startup.sh)"
  VQ_BENCH_BUILD_DIR="$build" scripts/bench_startup.sh
  echo "== closed-loop drive (bench/closed_loop_drive.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/closed_loop_drive.sh
  echo "== two McPherson axles (bench/mcpherson_car.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/mcpherson_car.sh
  echo "== two McPhersonExtend axles (bench/mcpherson_car.sh 60 McPhersonExtend)"
  VQ_BENCH_BUILD_DIR="$build" bench/mcpherson_car.sh 60 McPhersonExtend
  echo "== McPherson front, FourLink rear (bench/fourlink_car.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/fourlink_car.sh
  echo "== McPherson front, FourLinkExtend rear (bench/fourlink_car.sh 60 FourLinkExtend)"
  VQ_BENCH_BUILD_DIR="$build" bench/fourlink_car.sh 60 FourLinkExtend
  echo "== DoubleWishbone front, FourLink rear (bench/doublewishbone_car.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/doublewishbone_car.sh
  echo "== DoubleWishboneExtend front, FourLinkExtend rear (bench/doublewishboneext_car.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/doublewishboneext_car.sh
  echo "== McPherson front, TwistBeam rear (bench/twistbeam_car.sh)"
  VQ_BENCH_BUILD_DIR="$build" bench/twistbeam_car.sh
fi
