#!/usr/bin/env bash
# Unpacks the source of the system's own zlib (the Debian source package of
# the installed zlib1g, with Debian's patches) into DEST, so that the fuzz
# tree can build zlib with its own instrumentation. apt works in a private
# state folder beside DEST: the system's package lists and sources stay as
# they are. Exit status 0 when DEST holds the source.
set -euo pipefail
dest=$1
[ -f "$dest/inflate.c" ] && exit 0
work="$dest.apt"
rm -rf "$work" "$dest"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources"
# The system's own suites, as source entries.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$work/sources/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list > "$work/sources/system.list"
fi
opts=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/sources"
      -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "Debug::NoLocking=1"
      -o "APT::Sandbox::User=root")
version=$(dpkg-query -W -f='${source:Package}=${source:Version}' "zlib1g:$(dpkg --print-architecture)")
apt-get "${opts[@]}" update >/dev/null
# The installed version when the archive still has its source, else the
# newest one it has (a stable update changes little or nothing of the
# library itself).
package=${version%%=*}
got=""
for v in "${version#*=}" $(apt-cache "${opts[@]}" showsrc "$package" | sed -n 's/^Version: //p'); do
  if (cd "$work" && apt-get "${opts[@]}" source --download-only "$package=$v" >/dev/null 2>&1); then
    got=$v
    break
  fi
  rm -f "$work"/*.dsc "$work"/*.tar.* 2>/dev/null || true
done
[ -n "$got" ] || { echo "zlib source: no source package of $package to be had" >&2; exit 1; }
dsc=$(ls "$work"/*.dsc)
(cd "$work" && dpkg-source --no-check -x "$dsc" source >/dev/null)
mv "$work/source" "$dest"
echo "zlib source: $(basename "$dsc" .dsc) for the installed $version"
rm -rf "$work"
[ -f "$dest/inflate.c" ]
