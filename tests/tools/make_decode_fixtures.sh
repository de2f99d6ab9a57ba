#!/usr/bin/env bash
# Makes the peer messages of the decoding tests in tests/data/decode/: gpg,
# sq and rnp password messages over plain.txt (and a generated long text),
# each tool in a temporary home. Run by hand when the fixtures are to be
# made again; the tests read only the files it writes.
#   usage: tests/tools/make_decode_fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/tests/data/decode"
password="correct horse battery"
work=$(mktemp -d /tmp/gs-fixtures-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.asc

# The text of every message but the long one.
printf 'Glyphseal decoding fixture.\nGr\xc3\xbc\xc3\x9fe, \xd0\x96\xd0\xb6 \xe2\x82\xac!\nThird line.\n' > "$out/plain.txt"
# The long text, also rebuilt by the tests: 600 numbered lines.
for i in $(seq 0 599); do printf '%05d: partial body lengths from a pipe\n' "$i"; done > "$work/long.txt"

# ---- gpg
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpgc=(gpg --batch --no-tty --quiet --pinentry-mode loopback --passphrase "$password" --s2k-count 65536 --armor --yes)
"${gpgc[@]}" -c --cipher-algo AES256 --compress-algo zlib -o "$out/gpg_aes256_zlib.asc" "$out/plain.txt"
"${gpgc[@]}" -c --cipher-algo TWOFISH --compress-algo none -o "$out/gpg_twofish_none.asc" "$out/plain.txt"
"${gpgc[@]}" -c --cipher-algo AES256 --compress-algo zip -o "$out/gpg_aes256_zip.asc" "$out/plain.txt"
# Read from a pipe, gpg cannot know the length: partial body lengths for the
# encrypted data and the literal packet inside it.
cat "$work/long.txt" | "${gpgc[@]}" -c --cipher-algo AES256 --compress-algo none > "$out/gpg_pipe_partial.asc"
# To a throwaway key (which the tests do not have) and a password.
gpg --batch --no-tty --quiet --passphrase '' --pinentry-mode loopback \
    --quick-gen-key 'Throwaway <throwaway@example.invalid>' rsa2048 encr never
"${gpgc[@]}" --trust-model always -e -c -r throwaway@example.invalid --cipher-algo AES256 --compress-algo zlib \
    -o "$out/gpg_key_and_password.asc" "$out/plain.txt"
# To a throwaway elliptic-curve key (ECDH, an algorithm without secret keys
# here) and a password.
gpg --batch --no-tty --quiet --passphrase '' --pinentry-mode loopback \
    --quick-gen-key 'Curve <curve@example.invalid>' future-default default never
"${gpgc[@]}" --trust-model always -e -c -r curve@example.invalid --cipher-algo AES256 --compress-algo zlib \
    -o "$out/gpg_ecdh_and_password.asc" "$out/plain.txt"

# To the committed fixture keys (tests/data/keys/): the protected RSA key and
# the unprotected one, each through its encryption subkey.
keys="$root/tests/data/keys"
gpg --batch --no-tty --quiet --import "$keys/pgp_rsa_pub.gpg" "$keys/pgp_rsa_clear_sec.gpg"
gpgk=(gpg --batch --no-tty --quiet --armor --yes --trust-model always --cipher-algo AES256 --compress-algo zlib)
"${gpgk[@]}" -e -r '8349AB4C8EA51E75!' -o "$out/gpg_to_rsa_key.asc" "$out/plain.txt"
"${gpgk[@]}" -e -r 'BF271B57826FA35D!' -o "$out/gpg_to_clear_rsa_key.asc" "$out/plain.txt"

# ---- sq (reads passwords from a terminal only)
export HOME="$work/sqhome"
mkdir -p "$HOME"
withpw=(/usr/bin/python3 "$root/tests/peers/tools/with_password.py" "$password")
"${withpw[@]}" sq encrypt --symmetric --compression zlib -o "$out/sq_zlib.asc" "$out/plain.txt" >/dev/null
"${withpw[@]}" sq encrypt --symmetric --compression none -o "$out/sq_none.asc" "$out/plain.txt" >/dev/null

# ---- rnp
rnpc=(rnp --homedir "$work/rnp" --password "$password" --armor --overwrite)
mkdir -p "$work/rnp"
"${rnpc[@]}" -c --zlib --cipher CAMELLIA256 --output "$out/rnp_camellia256_zlib.asc" "$out/plain.txt"
"${rnpc[@]}" -c -z 0 --cipher AES256 --output "$out/rnp_aes256_none.asc" "$out/plain.txt"
# AEAD: a version 5 symmetric-key session packet and an AEAD data packet
# (tag 20), neither of which the decoder reads.
"${rnpc[@]}" -c --aead=EAX --cipher AES256 --output "$out/rnp_aead_eax.asc" "$out/plain.txt"

chmod 644 "$out"/*
ls -l "$out"
