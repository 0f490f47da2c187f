#!/usr/bin/env bash
# The include direction of the libraries: a folder includes only headers of its own rank or of
# ranks below it, and a private header (*Priv.h, *Internal.h) only within its own folder. The
# ranks, lowest first, follow the libraries' dependencies (CMakeLists.txt, VQ_FOLDERS): the
# foundation, numerics, the Zaf library, the dictionary, the core; then each model folder in its
# own rank; the application, the composition root, on top. A sub-folder that is a library of its
# own carries its own rank (driver/library, tire/kvttire, sensors/bodyframe, cosim/host); every other sub-folder
# belongs to its folder. Where a lower folder must reach a higher one, it holds a function pointer
# the higher one registers. Tests, benchmarks, fuzz targets and tools are not libraries and are not checked.
# Prints every offending include; exit code 1 if any.
set -euo pipefail
cd "$(dirname "$0")/.."

ranks=(
  foundation
  numerics
  comm
  datadict
  simcore
  driver/library      # the driver model library: reaches the program only through callbacks
  road                # the road network, its files and evaluation
  tire/kvttire        # the measured-characteristic tire library: reaches the road through a function its caller hands in
  tire                # the tire kinds
  platform/windows    # the Windows program's own additions: the outside TNO tire library
  sensors/bodyframe   # the vehicle's moving frames and the points mounted on them
  cosim/host          # the FMU host and plug-in call points that models call
  vehicle             # the vehicle shell, the shared records, the multibody evaluator
  chassis             # suspensions, steering, brakes
  powertrain
  traffic
  env                 # the environment: reads the vehicle's and the traffic's records
  sensors             # the environment sensors
  car                 # the car model and the trailer: step chassis and powertrain
  driver              # maneuvers, vehicle control, driver models
  cosim               # OSI output, ADAS bridge: read the models
  app
)

declare -A rank
for i in "${!ranks[@]}"; do
  rank[${ranks[$i]}]=$i
done
mapfile -t roots < <(printf '%s\n' "${ranks[@]}" | cut -d/ -f1 | sort -u)

# The ranked folder a file belongs to (into unit): the longest ranked prefix of its directory.
unitOf() {
  unit=${1%/*}
  while [ -z "${rank[$unit]:-}" ]; do
    unit=${unit%/*}
  done
}

# Which ranked folder each header lives in.
declare -A home
while IFS= read -r h; do
  unitOf "$h"
  home[${h##*/}]=$unit
done < <(find "${roots[@]}" -name '*.h' 2>/dev/null)

bad=0
while IFS= read -r file; do
  unitOf "$file"
  folder=$unit
  while IFS= read -r inc; do
    name=${inc##*/}
    to=${home[$name]:-}
    [ -z "$to" ] && continue   # not one of ours
    if [ "${rank[$to]}" -gt "${rank[$folder]}" ]; then
      echo "$file: includes \"$inc\" of $to, ranked above $folder"
      bad=1
    elif [[ "$name" == *Priv.h || "$name" == *Internal.h ]] && [ "$to" != "$folder" ]; then
      echo "$file: includes \"$inc\", private to $to"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "${roots[@]}" \( -name '*.cpp' -o -name '*.c' -o -name '*.h' \) 2>/dev/null | sort)

if [ "$bad" -ne 0 ]; then
  echo "check_layers.sh: a lower folder includes a higher one, or a private header leaves its folder"
  exit 1
fi
echo "check_layers.sh: every include points down or within its folder"
