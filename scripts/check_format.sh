#!/usr/bin/env bash
# Whether the C and C++ sources are in the format of .clang-format: names every file that
# clang-format 14 would change and exits 1 then. Without arguments it checks every source of the
# tree that git knows (*.c, *.cpp, *.h, *.hpp), else the files named. `clang-format -i FILE`
# formats a file. scripts/test.sh runs this check (docs/developer.md, "Format").
# Usage: scripts/check_format.sh [FILE...]   (VQ_JOBS parallel checks, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

tool=""
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null && "$t" --version | grep -q 'version 14\.'; then
    tool=$t
    break
  fi
done
if [ -z "$tool" ]; then
  echo "check_format: clang-format 14 not found (scripts/setup.sh installs it); another version formats differently" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp')
fi
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "check_format: no file $f" >&2; exit 2; }
done
[ ${#files[@]} -gt 0 ] || exit 0

# One line per file that would change; a file clang-format cannot read is named too.
unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "${VQ_JOBS:-$(nproc)}" -n 20 sh -c '
    tool=$1; shift
    for f; do
      "$tool" --style=file "$f" 2>/dev/null | cmp -s - "$f" || echo "$f"
    done' _ "$tool" | sort)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "check_format: $(echo "$unformatted" | wc -l) file(s) not in the format of .clang-format (clang-format -i FILE formats one)" >&2
  exit 1
fi
echo "check_format: ${#files[@]} file(s) in the format of .clang-format"
