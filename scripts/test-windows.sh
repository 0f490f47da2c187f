#!/usr/bin/env bash
# The optional Windows job: cross-builds the Windows additions' platform calls and the portable
# logic on them (the TNO library's identification scan, the Wine test) with mingw-w64 into a check
# program and runs it under wine64, with and without the Wine hint; the TNO tire kinds and the
# Windows branches of the TASS coupling are compiled for Windows too. Skipped with one line when the
# tools are not installed; VQ_WINDOWS_SETUP=1 installs them first (scripts/setup.sh --windows).
# The rest of the Windows program is not built here: see README.md ("Windows").
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++-posix
if [ "${VQ_WINDOWS_SETUP:-0}" = 1 ]; then
  scripts/setup.sh --windows
fi
# Debian's wine64 package keeps the program under /usr/lib/wine (the wrapper is in the package wine).
wine=$(command -v wine64 || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if ! command -v "$cxx" >/dev/null 2>&1 || [ -z "$wine" ]; then
  echo "test-windows.sh: skipped: mingw-w64 and wine64 are not installed (scripts/setup.sh --windows installs them)"
  exit 0
fi

build=${VQ_WINDOWS_BUILD_DIR:-build/windows}
mkdir -p "$build"
log=$build/build.log
echo "test-windows.sh: cross-building the Windows check program in $build (log: $log)"
if ! "$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -D__USE_MINGW_ANSI_STDIO=1 -static \
       -Ifoundation -Iplatform/windows -Icomm \
       tests/windows/selfcheck.cpp foundation/PlatformCalls.cpp platform/windows/TNOIdent.cpp comm/ZafWine.cpp \
       -o "$build/selfcheck.exe" >"$log" 2>&1; then
  cat "$log"
  echo "test-windows.sh: the cross-build failed"
  exit 1
fi

# The Windows branches of the tire couplings compile for Windows as they are; they are not linked,
# since the libraries below them are not cross-built (README.md, "Windows").
incs=()
for d in foundation numerics comm datadict simcore road road/eval road/model road/objects road/files tire \
         tire/kvttire tire/korvelo platform/windows; do incs+=("-I$d"); done
for f in platform/windows/TNOLoad.cpp platform/windows/TireTNOMF61.cpp tire/TireTassMF.cpp tire/TireTassMFLib.cpp; do
  if ! "$cxx" -std=c++20 -Wall -Wextra -Werror -D__USE_MINGW_ANSI_STDIO=1 -fsyntax-only "${incs[@]}" "$f" >>"$log" 2>&1; then
    cat "$log"
    echo "test-windows.sh: $f does not compile for Windows"
    exit 1
  fi
done

# A Wine prefix of its own in the build directory; its first start takes a while.
export WINEPREFIX=$PWD/$build/wineprefix WINEDEBUG=-all
rc=0
echo "test-windows.sh: running it under wine64"
OSTYPE=linux timeout 600 "$wine" "$build/selfcheck.exe" --expect-wine || rc=$?
if [ "$rc" -eq 0 ]; then
  env -u OSTYPE timeout 600 "$wine" "$build/selfcheck.exe" || rc=$?
fi
if [ "$rc" -ne 0 ]; then
  echo "test-windows.sh: the Windows checks failed ($rc)"
  exit 1
fi
echo "test-windows.sh: the Windows checks passed"
