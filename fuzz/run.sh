#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (seconds, default 30), all at
# once, each from its seed corpus; any crash fails the run.
# Longer runs: fuzz/run.sh 3600
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
bin="$root/build/fuzz/fuzz"
# Undefined behaviour must end a target: the canary's one overflow has to
# fail, or no report of the targets below would.
canary="$root/build/fuzz/fuzz/ubsan_canary"
if [ ! -x "$canary" ] || "$canary" >/dev/null 2>&1; then
  echo "fuzz: FAILED: undefined behaviour does not end a process in this tree (ubsan_canary)"
  exit 1
fi
pids=()
names=()
for t in "$bin"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="$root/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  "$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$corpus" >"$root/build/fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
echo "fuzz: ${#names[@]} targets for ${secs}s each"
fail=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $name ok $(grep -E '^#[0-9]+.*DONE' "$root/build/fuzz/$name.log" | tail -1 | sed -E 's/^#([0-9]+).*/(\1 runs)/')"
  else
    echo "fuzz: $name FAILED"; tail -40 "$root/build/fuzz/$name.log"; fail=1
  fi
done
exit $fail
