# Pieces the drive benchmarks share; sourced by bench/*.sh from the repository's root.

# The optimised build as scripts/bench.sh makes it, unless VQ_BENCH_BUILD_DIR names a build
# directory with velmotra-app built; sets `app` (VQ_BENCH_APP names another program to compare).
bench_app() {
  local build=${VQ_BENCH_BUILD_DIR:-build/bench}
  if [ -z "${VQ_BENCH_BUILD_DIR:-}" ]; then
    scripts/setup.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --target velmotra-app -j "${VQ_JOBS:-$(nproc)}" >/dev/null
  fi
  case $build in /*) ;; *) build="$PWD/$build" ;; esac
  app=${VQ_BENCH_APP:-$build/linux64/bin/velmotra-app}
}

# A scratch copy of the example's data in /tmp, removed at exit unless VQ_BENCH_KEEP is set; sets
# `project`. VQ_BENCH_PROJECT names the directory to make it in instead, which stays
# (scripts/compare_results.sh drives the project with other programs afterwards).
bench_project() {
  if [ -n "${VQ_BENCH_PROJECT:-}" ]; then
    project=$VQ_BENCH_PROJECT
    mkdir -p "$project"
  else
    project=$(mktemp -d "/tmp/vq_bench_$1.XXXXXX")
    trap '[ -n "${VQ_BENCH_KEEP:-}" ] || rm -rf "$project"' EXIT
  fi
  cp -r examples/QuickStart/Data "$project/"
}

# The test run a multibody-axle car drives: 50 km/h on the example circuit under SteerControl and
# VelControl for the given seconds. Usage: axle_drive_testrun <file> <vehicle> <seconds>
axle_drive_testrun() {
  cat > "$1" <<RUN
#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-TestRun 6
Vehicle = $2
Road.FName = Circuit.rd6
Road.VhclRoute = Circuit
Road.VhclStartPos = 0 0 0
DrivMan.Init.Velocity = 50
DrivMan.Init.GearNo = 3
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = $3
DrivMan.0.LatDyn = SteerControl 0 1.5
DrivMan.0.LongDyn = VelControl 50
RUN
}

# Runs the test runs Drive_LEIF and Drive_Explicit of the project in batch mode ("-bench") and
# prints the vehicle's and the whole cycle's mean CPU time and the real-time factor of each.
# Usage: axle_drive_runs <name for messages>
axle_drive_runs() {
  local integ rt
  cd "$project"
  for integ in LEIF Explicit; do
    if ! "$app" -bench "Drive_$integ" >"$integ.out" 2>&1; then
      echo "$1: the run failed, its output:" >&2
      cat "$integ.out" >&2
      exit 1
    fi
    rt=$(awk '$1 == "Real-time" { print $3 }' "$integ.out")
    echo "  $integ: vehicle $(bench_part Vehicle "$integ.out") us/cycle, total $(bench_part Total "$integ.out") us/cycle," \
         "real-time factor ${rt} x"
  done
}

# A part's mean time per cycle from a "-bench" run's output.
bench_part() { awk -v k="$1" '$1 == k && $3 == "us" { print $2 }' "$2"; }
