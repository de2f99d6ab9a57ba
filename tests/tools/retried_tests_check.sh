#!/usr/bin/env bash
# Checks scripts/retried-tests.sh on a CTest log written the way CTest
# writes one under --repeat until-pass:2: only the test that failed and then
# passed is named.
set -euo pipefail
script=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cat >"$log" <<'LOG'
Test project /work/build/win32
    Start 1: win32_tests.Flaky
    Start 2: win32_tests.Good
1/4 Test #1: win32_tests.Flaky ..................***Failed    1.20 sec
[  FAILED  ] Flaky.Once (Test #1: win32_tests.Other ...***Failed is test output, not a result)
    Start 1: win32_tests.Flaky
2/4 Test #2: win32_tests.Good ...................   Passed    0.40 sec
    Test #1: win32_tests.Flaky ..................   Passed    1.10 sec
3/4 Test #3: win32_tests.Bad ....................***Failed    0.30 sec
    Test #3: win32_tests.Bad ....................***Failed    0.30 sec
4/4 Test #4: win32_tests.Slow ...................***Timeout 600.00 sec
    Test #4: win32_tests.Slow ...................   Passed    9.00 sec

75% tests passed, 1 tests failed out of 4
LOG
got=$(bash "$script" "$log" | tr '\n' ' ')
want="win32_tests.Flaky win32_tests.Slow "
if [ "$got" != "$want" ]; then
  echo "retried tests: got '$got', want '$want'" >&2
  exit 1
fi
echo "retried tests: $got"
