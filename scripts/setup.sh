#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present. When another
# apt or dpkg holds the package manager's lock (an unattended upgrade, say), it says so and waits
# for it, up to VQ_APT_LOCK_WAIT seconds (default 600), instead of failing. With --windows it
# installs instead the optional tools of the Windows cross-build (scripts/test-windows.sh).
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  zlib1g-dev libmxml-dev libzip-dev libprotobuf-dev protobuf-compiler
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # The format check (scripts/check_format.sh): its output is that of version 14.
  clang-format-14
  python3
  # The result tools scripts/erg.py and scripts/plot_lap.py (docs/results.md).
  python3-matplotlib python3-numpy
  # Batches of test runs spread over cores or hosts (scripts/run-batch.sh).
  parallel
)
# The cross-compiler for the Windows program's additions and the program that runs them.
windowsPackages=(mingw-w64 wine64)
if [ "${1:-}" = "--windows" ]; then
  packages=("${windowsPackages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive

wait=${VQ_APT_LOCK_WAIT:-600}
poll=${VQ_APT_LOCK_POLL:-5}
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# apt-get with its arguments; while it fails only because another process holds the lock, again
# every $poll seconds until $wait seconds have passed.
aptGet() {
  local start=$SECONDS waiting=0 rc
  while true; do
    rc=0
    $SUDO apt-get "$@" 2>&1 | tee "$output" || rc=${PIPESTATUS[0]}
    [ "$rc" -eq 0 ] && return 0
    if ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' \
                 -e 'Unable to lock directory' "$output"; then
      return "$rc"
    fi
    if [ $((SECONDS - start)) -ge "$wait" ]; then
      echo "setup: the package manager's lock is still held after $wait s; run scripts/setup.sh again" \
           "once the other installation has finished" >&2
      return "$rc"
    fi
    if [ "$waiting" -eq 0 ]; then
      echo "setup: another process holds the package manager's lock (see above); waiting for it," \
           "up to $wait s"
      waiting=1
    fi
    sleep "$poll"
  done
}

aptGet update
aptGet install -y --no-install-recommends "${missing[@]}"
