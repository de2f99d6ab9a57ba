#!/usr/bin/env bash
# Messages from the encoder (run under Wine) to OpenPGP fixture keys, each
# decrypted with the fixture's secret key in temporary homes by gpg and rnp,
# and the RSA ones by sq (which does not decrypt ElGamal); each peer must end
# with exit status 0 and give back the exact plain text. Each armour has the
# Version header of its owner's caption (none for an owner without one, or
# no owner) and the empty line after it.
# usage: pkencode_peers.sh PKENCODE-TOOL.exe KEY-FOLDER WITH_PASSWORD.py
set -uo pipefail
tool=$1
keys=$2
withpw=$3
source "$(dirname "$0")/armour_layout.sh"
for t in wine winepath gpg sq rnp rnpkeys python3; do
  command -v "$t" >/dev/null || { echo "skip: $t not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'gpgconf --homedir "$work/gpg" --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir -p "$work/msg" "$work/gpg" "$work/rnp" "$work/sq"
chmod 700 "$work/gpg" "$work/rnp"
pass=$(cat "$keys/pgp_passphrase.txt")
g() { gpg --homedir "$work/gpg" --batch --no-tty --quiet --pinentry-mode loopback --passphrase "$pass" "$@"; }
for k in pgp_rsa_sec.gpg pgp_dsa_sec.gpg; do
  g --import "$keys/$k" 2>"$work/import.err" || { echo "FAIL: import $k"; cat "$work/import.err"; exit 1; }
  rnpkeys --homedir "$work/rnp" --import "$keys/$k" >"$work/import.err" 2>&1 \
    || { echo "FAIL: rnp import $k"; cat "$work/import.err"; exit 1; }
done

wine "$tool" "$(winepath -w "$keys")" "$(winepath -w "$work/msg")" || { echo "FAIL: the encoder tool failed"; exit 1; }

fail=0
count=0
for txt in "$work"/msg/*.txt; do
  base=${txt%.txt}
  name=$(basename "$base")
  count=$((count + 1))
  bad=0
  grep -q -- '-----BEGIN PGP MESSAGE-----' "$base.asc" || { echo "FAIL $name: no PGP armour"; fail=1; continue; }
  why=$(armour_layout "$base.asc" "$base.version") || { echo "FAIL $name: $why"; bad=1; }
  rm -f "$base".out.*
  g -o "$base.out.gpg" -d "$base.asc" 2>"$work/gpg.err"
  st=$?; [ $st -eq 0 ] || { echo "FAIL $name: gpg exit status $st"; cat "$work/gpg.err"; bad=1; }
  rnp --homedir "$work/rnp" --password "$pass" -d --output "$base.out.rnp" "$base.asc" >"$work/rnp.log" 2>&1
  st=$?; [ $st -eq 0 ] || { echo "FAIL $name: rnp exit status $st"; cat "$work/rnp.log"; bad=1; }
  peers="gpg rnp"
  case $name in
    rsa*)
      peers="gpg rnp sq"
      HOME="$work/sq" python3 "$withpw" "$pass" sq decrypt --recipient-key "$keys/pgp_rsa_sec.gpg" \
        -o "$base.out.sq" "$base.asc" >"$work/sq.log" 2>&1
      st=$?; [ $st -eq 0 ] || { echo "FAIL $name: sq exit status $st"; cat "$work/sq.log"; bad=1; } ;;
  esac
  for peer in $peers; do
    cmp -s "$txt" "$base.out.$peer" || { echo "FAIL $name: $peer gave a different text"; bad=1; }
  done
  if [ $bad -eq 0 ]; then echo "ok $name ($peers)"; else fail=1; fi
done
[ "$count" -ge 4 ] || { echo "FAIL: only $count cases written"; fail=1; }
[ -s "$work/msg/rsa.version" ] || { echo "FAIL: no message with a Version header (rsa)"; fail=1; }
for name in rsa_nocaption elgamal_noowner; do
  [ -f "$work/msg/$name.asc" ] && [ ! -s "$work/msg/$name.version" ] \
    || { echo "FAIL: no message without a Version header ($name)"; fail=1; }
done
exit $fail
