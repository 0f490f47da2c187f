#!/usr/bin/env bash
# The include direction of the libraries: a folder includes only headers of its own layer or of
# layers below it, and a private header (*Priv.h, *Internal.h) only within its own folder. The
# layers, lowest first, follow the libraries' dependencies (CMakeLists.txt, VQ_FOLDERS): the
# foundation, numerics, the Zaf library, the dictionary, the core; then the models, which may use
# each other; the application, the composition root, on top. Tests, benchmarks, fuzz targets and
# tools are not libraries and are not checked. Prints every offending include; exit code 1 if any.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
  "foundation"
  "numerics"
  "comm"
  "datadict"
  "simcore"
  "road vehicle chassis tire powertrain car driver traffic sensors cosim env"
  "app"
)

declare -A rank
folders=()
for i in "${!layers[@]}"; do
  for f in ${layers[$i]}; do
    rank[$f]=$i
    folders+=("$f")
  done
done

# Which top-level folder each header lives in.
declare -A home
while IFS= read -r h; do
  home[$(basename "$h")]=${h%%/*}
done < <(find "${folders[@]}" -name '*.h' 2>/dev/null)

bad=0
while IFS= read -r file; do
  folder=${file%%/*}
  while IFS= read -r inc; do
    name=$(basename "$inc")
    to=${home[$name]:-}
    [ -z "$to" ] && continue   # not one of ours
    if [ "${rank[$to]}" -gt "${rank[$folder]}" ]; then
      echo "$file: includes \"$inc\" of $to, a layer above $folder"
      bad=1
    elif [[ "$name" == *Priv.h || "$name" == *Internal.h ]] && [ "$to" != "$folder" ]; then
      echo "$file: includes \"$inc\", private to $to"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.c' -o -name '*.h' \) 2>/dev/null | sort)

if [ "$bad" -ne 0 ]; then
  echo "check_layers.sh: a lower folder includes a higher one, or a private header leaves its folder"
  exit 1
fi
echo "check_layers.sh: every include points down or within its layer"
