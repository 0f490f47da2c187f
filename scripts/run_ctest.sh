#!/usr/bin/env bash
# Every test of a build under CTest, for scripts/test.sh, scripts/release_tests.sh and scripts/tsan.sh:
#   scripts/run_ctest.sh <build dir> <name shown in the lines it prints> [further ctest options]
# Prints the output of every failed test in full and the test summary; the whole output stays in
# <build dir>/ctest.log. A failed test runs once more, alone: it passes the command only when it
# passes then and is named in scripts/flaky_tests.txt, the tests known to fail now and then under
# load, each with why. Any other failure fails the command, a test that passed only when run again
# alone too (a fault that load shows, to be found). Exit code 0 when every test passed so.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
name=$2
shift 2
jobs=${VQ_JOBS:-$(nproc)}
testLog=$build/ctest.log
flakyList=${VQ_FLAKY_TESTS:-scripts/flaky_tests.txt}

# The known flaky tests: "<test name> <why>" a line, '#' lines and blank lines aside. A name
# without its reason is refused, so that the list says why each test may fail.
declare -A flakyWhy=()
if [ -f "$flakyList" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    test=${line%%[[:space:]]*}
    why=$(sed 's/^[^[:space:]]*[[:space:]]*//' <<<"$line")
    if [ "$test" = "$line" ] || [ -z "$why" ]; then
      echo "$name: $flakyList names '$test' without saying why it is flaky" >&2
      exit 2
    fi
    flakyWhy[$test]=$why
  done <"$flakyList"
fi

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

# The failed tests run once more, alone, chosen by name: CTest numbers the tests of a run that
# selects some (-L, -E) apart from the whole list that --rerun-failed goes by, so that it could run
# others. Each is then a known flaky test that passed (named, with why), or a failure: failed
# again, or passed alone but not known to be flaky.
if [ "$rc" -ne 0 ] && grep -q 'tests passed, ' "$testLog"; then
  rerunLog=$build/ctest-rerun.log
  mapfile -t failed < <(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$testLog")
  names=$(printf '%s\n' "${failed[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
  if [ ${#failed[@]} -gt 0 ]; then
    ctest --test-dir "$build" -R "^($names)\$" --output-on-failure --timeout 600 >"$rerunLog" 2>&1 || true
  else
    : >"$rerunLog"
  fi
  mapfile -t passedAlone < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*Passed.*/\1/p' "$rerunLog")
  declare -A alone=()
  for t in "${passedAlone[@]}"; do alone[$t]=1; done
  known=() unknown=() again=()
  for t in "${failed[@]}"; do
    if [ -z "${alone[$t]:-}" ]; then
      again+=("$t")
    elif [ -n "${flakyWhy[$t]:-}" ]; then
      known+=("$t")
    else
      unknown+=("$t")
    fi
  done
  rc=0
  if [ ${#known[@]} -gt 0 ]; then
    echo "$name: FLAKY: these known flaky tests failed under load and passed when run again alone:"
    for t in "${known[@]}"; do echo "  $t (${flakyWhy[$t]})"; done
  fi
  if [ ${#unknown[@]} -gt 0 ]; then
    echo "$name: these failed under load and passed when run again alone, but are not known to be flaky" \
         "($flakyList): a fault that load shows, to be found:"
    printf '  %s\n' "${unknown[@]}"
    rc=1
  fi
  if [ ${#again[@]} -gt 0 ] || [ ${#failed[@]} -eq 0 ]; then
    echo "$name: failed again when run alone (output: $rerunLog):"
    printf '  %s\n' "${again[@]}"
    sed -n '/tests passed, /,$p' "$rerunLog"
    rc=1
  fi
fi
exit "$rc"
