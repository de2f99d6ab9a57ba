#!/usr/bin/env bash
# Installs what is needed, builds every tree and runs every test: the native
# suite and the peer tests, the same suite under AddressSanitizer/UBSan, each
# fuzz target for a bounded time, and the Windows build under Wine in Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

fail=0
summary=()
step() { # name, command...
  local name=$1; shift
  echo "==== $name"
  if "$@"; then summary+=("ok      $name"); else summary+=("FAILED  $name"); fail=1; fi
}

mkdir -p build
logs=build/test-logs
rm -rf "$logs"; mkdir -p "$logs"
native_tests() { bash scripts/build.sh native && (cd build/native && ctest --output-on-failure -j "$(nproc)") | tee "$logs/native.log"; }
asan_tests()   { bash scripts/build.sh asan && (cd build/asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$(nproc)") | tee "$logs/asan.log"; }
fuzz_runs()    { bash scripts/build.sh fuzz && bash fuzz/run.sh "${GS_FUZZ_SECONDS:-30}"; }
wine_tests()   { bash scripts/build.sh win32 && xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/wine-ctest.sh | tee "$logs/wine.log"; }

step "native suite" native_tests
step "sanitizer suite" asan_tests
step "fuzzing" fuzz_runs
step "windows suite under wine" wine_tests

echo "==== summary"
printf '%s\n' "${summary[@]}"
# Every CTest run's totals, added up, and the tests that passed only when
# they were run again (the Wine run retries a failed test once): a flaky test
# is named here rather than hidden.
total=0; failed=0; retried=()
for f in "$logs"/*.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$f" | tail -1) || true
  [ -n "$line" ] || continue
  t=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  fl=$(echo "$line" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/')
  total=$((total + t)); failed=$((failed + fl))
  while read -r name; do
    [ -n "$name" ] && retried+=("$name")
  done < <(bash scripts/retried-tests.sh "$f")
done
[ "$fail" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
if [ "${#retried[@]}" -gt 0 ]; then again=$(IFS=,; echo "${retried[*]}" | sed 's/,/, /g'); else again=none; fi
echo "tests: $((total - failed)) passed, $failed failed; passed only on retry: $again"
exit $fail
