#!/usr/bin/env bash
# Messages from the encoder (run under Wine), decrypted by gpg, sq and rnp
# after the ENCODED markers are swapped for the PGP ones; each peer must end
# with exit status 0 and give back the exact plain text. Two encodings of one
# text must differ. Each armour has the Version header of its owner's caption
# (none for an owner without one, or no owner) and the empty line after it.
# usage: encode_peers.sh ENCODE-TOOL.exe WITH_PASSWORD.py
set -uo pipefail
tool=$1
withpw=$2
source "$(dirname "$0")/armour_layout.sh"
for t in wine winepath gpg sq rnp python3; do
  command -v "$t" >/dev/null || { echo "skip: $t not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'gpgconf --homedir "$work/gpg" --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir -p "$work/msg" "$work/gpg" "$work/rnp" "$work/sq"
chmod 700 "$work/gpg"

winout=$(winepath -w "$work/msg")
wine "$tool" "$winout" || { echo "FAIL: the encoder tool failed"; exit 1; }

fail=0
count=0
for txt in "$work"/msg/*.txt; do
  base=${txt%.txt}
  name=$(basename "$base")
  pw=$(cat "$base.pw")
  count=$((count + 1))
  bad=0
  if ! grep -q -- '-----BEGIN ENCODED MESSAGE-----' "$base.asc"; then
    echo "FAIL $name: no ENCODED armour"; fail=1; continue
  fi
  if cmp -s "$base.asc" "$base.again.asc"; then
    echo "FAIL $name: two encodings are equal"; bad=1
  fi
  for m in "$base.asc" "$base.again.asc"; do
    why=$(armour_layout "$m" "$base.version") || { echo "FAIL $name ($(basename "$m")): $why"; bad=1; }
    pgp=${m%.asc}.pgp
    sed -e 's/-----BEGIN ENCODED MESSAGE-----/-----BEGIN PGP MESSAGE-----/' \
        -e 's/-----END ENCODED MESSAGE-----/-----END PGP MESSAGE-----/' "$m" > "$pgp"
    rm -f "$pgp.gpg" "$pgp.sq" "$pgp.rnp"
    gpg --homedir "$work/gpg" --batch --no-tty --quiet --pinentry-mode loopback --passphrase "$pw" \
        -o "$pgp.gpg" -d "$pgp" 2>"$work/gpg.err"
    st=$?; [ $st -eq 0 ] || { echo "FAIL $name: gpg exit status $st"; cat "$work/gpg.err"; bad=1; }
    HOME="$work/sq" python3 "$withpw" "$pw" sq decrypt -o "$pgp.sq" "$pgp" >"$work/sq.log" 2>&1
    st=$?; [ $st -eq 0 ] || { echo "FAIL $name: sq exit status $st"; cat "$work/sq.log"; bad=1; }
    rnp --homedir "$work/rnp" --password "$pw" -d --output "$pgp.rnp" "$pgp" >"$work/rnp.log" 2>&1
    st=$?; [ $st -eq 0 ] || { echo "FAIL $name: rnp exit status $st"; cat "$work/rnp.log"; bad=1; }
    for peer in gpg sq rnp; do
      if ! cmp -s "$txt" "$pgp.$peer"; then
        echo "FAIL $name ($(basename "$m")): $peer gave a different text"; bad=1
      fi
    done
  done
  if [ $bad -eq 0 ]; then echo "ok $name ($(wc -c < "$txt") bytes)"; else fail=1; fi
done
[ "$count" -ge 7 ] || { echo "FAIL: only $count cases written"; fail=1; }
[ -s "$work/msg/ascii.version" ] || { echo "FAIL: no message with a Version header (ascii)"; fail=1; }
for name in nocaption noowner; do
  [ -f "$work/msg/$name.asc" ] && [ ! -s "$work/msg/$name.version" ] \
    || { echo "FAIL: no message without a Version header ($name)"; fail=1; }
done
exit $fail
