#!/usr/bin/env bash
# Installs what is needed, builds the 32-bit module and runs it in its host
# under Wine inside Xvfb: the host opens the Utility window, a screenshot of
# it is saved as build/screenshots/run-utility.png, and the window closes
# after GS_RUN_SECONDS (6 by default). Arguments go to the host (see
# companions/host/main.cpp), for instance "clip 0x8" or "about".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh win32
export GS_BUILD="$root/build"
export GS_SHOT="$root/build/screenshots/run-utility.png"
export GS_RUN_MS=$(( ${GS_RUN_SECONDS:-6} * 1000 ))
mkdir -p "$(dirname "$GS_SHOT")"
rm -f "$GS_SHOT"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  source scripts/wine-env.sh
  gs_wine_start
  wine build/win32/bin/Glyphseal.exe "$@" --close-after "$GS_RUN_MS" &
  host=$!
  # The Utility window as an X window, once it shows; its picture a moment later.
  id=
  for _ in $(seq 1 150); do
    id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Glyphseal Utility/ { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.2
  done
  if [ -n "$id" ]; then
    sleep 1.5
    xwd -id "$id" -silent | convert xwd:- png:"$GS_SHOT" && echo "run: screenshot saved as $GS_SHOT"
  else
    echo "run: no Utility window showed" >&2
  fi
  wait "$host"
  rc=$?
  gs_wine_stop
  exit $rc' host "$@"
