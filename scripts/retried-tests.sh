#!/usr/bin/env bash
# Prints, one per line, the tests of a CTest log that failed once and then
# passed when CTest ran them again (--repeat until-pass).
#   usage: scripts/retried-tests.sh ctest.log
set -euo pipefail
log=$1
# A result line: "[n/m ]Test #k: name ....   Passed" or "...***Failed" (or
# ***Timeout, ***Exception...).
failedOnce=$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) \.*\*\*\*.*/\2/p' "$log" | sort -u)
passed=$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) \.* +Passed.*/\2/p' "$log" | sort -u)
[ -n "$failedOnce" ] && [ -n "$passed" ] || exit 0
comm -12 <(echo "$failedOnce") <(echo "$passed")
