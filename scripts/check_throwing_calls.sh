#!/usr/bin/env bash
# No C++ exception may cross an extern "C" function. Operator new cannot throw (the new-handler
# ends the program with the out-of-memory report), and library code keeps clear of the standard
# calls that throw on bad input; this check lists any that come in. Tests and fuzz targets may
# use them. A throw caught inside its own module is allowed with "// caught in <where>" on its line.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(foundation numerics comm datadict simcore road vehicle chassis tire powertrain car driver
         traffic sensors cosim env app tools platform)
existing=()
for f in "${folders[@]}"; do [ -d "$f" ] && existing+=("$f"); done

patterns=(
  'std::sto(i|l|ll|ul|ull|f|d|ld)\('      # out_of_range / invalid_argument on bad text
  '#include <(regex|filesystem|any|future|thread)>'
  '\.at\([^,()]*\)'                       # bounds-checked element access of the containers
  '\.value\(\)'                           # std::optional without a value
  'std::any_cast|std::bitset'
  '\bthrow\b'
)
found=0
for p in "${patterns[@]}"; do
  if hits=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.c' "$p" "${existing[@]}" |
            grep -vE '// caught in |^[^:]+:[0-9]+:[[:space:]]*//'); then
    echo "$hits"
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  echo "check_throwing_calls: library code above uses calls that throw (see the header of this script)"
  exit 1
fi
echo "check_throwing_calls: none"
