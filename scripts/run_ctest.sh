#!/usr/bin/env bash
# Every test of a build under CTest, for scripts/test.sh and scripts/release_tests.sh:
#   scripts/run_ctest.sh <build dir> <name shown in the lines it prints> [further ctest options]
# Prints the output of every failed test in full and the test summary; the whole output stays in
# <build dir>/ctest.log. Exit code 0 when every test passed (or passed when run again alone).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
name=$2
shift 2
jobs=${VQ_JOBS:-$(nproc)}
testLog=$build/ctest.log

echo "$name: running every test (log: $testLog)"
start=$SECONDS
rc=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@" >"$testLog" 2>&1 || rc=$?

# A failed test's output follows its result line; the next result or start line, or the summary,
# ends it. Skipped tests are named in the summary.
awk '/^ *Start +[0-9]+: |tests passed, / { show = 0; next }
     /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = $0 !~ /( Passed|\*\*\*Skipped) +[0-9.]+ sec$/ }
     show' "$testLog"
if grep -q 'tests passed, ' "$testLog"; then
  sed -n '/tests passed, /,$p' "$testLog"
else
  tail -n 50 "$testLog"
fi
echo "$name: tests ran in $((SECONDS - start)) s (all of their output: $testLog)"

# A few tests that run the whole program have failed rarely when the machine was at full load and
# passed on every repeat; their causes are not found yet. Failed tests run once more, alone: a test
# that fails again fails the command, one that passes is named here, its first output kept above.
if [ "$rc" -ne 0 ] && grep -q 'tests passed, ' "$testLog"; then
  rerunLog=$build/ctest-rerun.log
  if ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 600 >"$rerunLog" 2>&1; then
    echo "$name: FLAKY: these failed under load and passed when run again:"
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*Passed.*/  \1/p' "$rerunLog"
    rc=0
  else
    echo "$name: failed again when run alone (output: $rerunLog):"
    sed -n '/tests passed, /,$p' "$rerunLog"
  fi
fi
exit "$rc"
