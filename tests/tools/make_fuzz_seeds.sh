#!/usr/bin/env bash
# Makes the seeds of the decoding's fuzz targets: fuzz/seeds/message (binary
# password messages by gpg, sq and rnp, each tool in a temporary home, the
# password "fuzz pass") and fuzz/seeds/secretkeys (key blocks as the key
# manager hands them: a kind byte, for OpenPGP the key ID the packet names,
# then the block). Run by hand when the seeds are to be made again.
#   usage: tests/tools/make_fuzz_seeds.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
msg="$root/fuzz/seeds/message"
keys="$root/fuzz/seeds/secretkeys"
password="fuzz pass"
work=$(mktemp -d /tmp/gs-seeds-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$msg" "$keys"
rm -f "$msg"/* "$keys"/*

printf 'Glyphseal fuzz seed.\nGr\xc3\xbc\xc3\x9fe!\n' > "$work/short.txt"
for i in $(seq 0 79); do printf '%03d: partial body lengths from a pipe\n' "$i"; done > "$work/long.txt"

# ---- gpg: a string-to-key count of 65536 octets, which the fuzzer opens
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpgc=(gpg --batch --no-tty --quiet --pinentry-mode loopback --passphrase "$password" --s2k-count 65536 --yes)
"${gpgc[@]}" -c --cipher-algo AES256 --compress-algo zlib -o "$msg/gpg_aes256_zlib" "$work/short.txt"
"${gpgc[@]}" -c --cipher-algo TWOFISH --compress-algo none -o "$msg/gpg_twofish_none" "$work/short.txt"
"${gpgc[@]}" -c --cipher-algo CAMELLIA128 --compress-algo zip -o "$msg/gpg_camellia_zip" "$work/short.txt"
"${gpgc[@]}" -c --cipher-algo AES128 --compress-algo none --s2k-mode 1 -o "$msg/gpg_salted" "$work/short.txt"
cat "$work/long.txt" | "${gpgc[@]}" -c --cipher-algo AES256 --compress-algo none > "$msg/gpg_pipe_partial"
gpg --batch --no-tty --quiet --passphrase '' --pinentry-mode loopback \
    --quick-gen-key 'Throwaway <throwaway@example.invalid>' rsa1024 encr never
"${gpgc[@]}" --trust-model always -e -c -r throwaway@example.invalid --cipher-algo AES256 --compress-algo zlib \
    -o "$msg/gpg_key_and_password" "$work/short.txt"

# ---- sq and rnp choose their own (costly) counts: the fuzzer walks these
# messages' packets without opening them.
export HOME="$work/sqhome"
mkdir -p "$HOME"
withpw=(/usr/bin/python3 "$root/tests/peers/tools/with_password.py" "$password")
"${withpw[@]}" sq encrypt --binary --symmetric --compression zlib -o "$msg/sq_zlib" "$work/short.txt" >/dev/null
rnpc=(rnp --homedir "$work/rnp" --password "$password" --overwrite)
mkdir -p "$work/rnp"
"${rnpc[@]}" -c -z 0 --cipher AES256 --output "$msg/rnp_aes256_none" "$work/short.txt"

# ---- key blocks
data="$root/tests/data"
kind() { printf "\\x$1"; }
{ kind 00; cat "$data/pkcs12/rc2_128.p12"; } > "$keys/pkcs12_rc2_128"
{ kind 00; cat "$data/pkcs12/3des.p12"; } > "$keys/pkcs12_3des"
{ kind 01; printf '\xe3\xf0\x5b\xf4\xba\xa8\x05\x99'; cat "$data/keys/pgp_made_v4_254_full.pgp"; } > "$keys/pgp_protected"
{ kind 01; printf '\xbf\x27\x1b\x57\x82\x6f\xa3\x5d'; cat "$data/keys/pgp_rsa_clear_sec.gpg"; } > "$keys/pgp_clear_ring"
ssh-keygen -q -t rsa -b 1024 -N '' -C 'fuzz seed' -f "$work/ssh_key"
python3 - "$work/ssh_key" "$keys/ssh_section" <<'PY'
import base64, struct, sys
text = open(sys.argv[1]).read().split('\n')
blob = base64.b64decode(''.join(l for l in text if l and not l.startswith('-----')))
at = len(b'openssh-key-v1\0')
def string(at):
    n = struct.unpack('>I', blob[at:at + 4])[0]
    return blob[at + 4:at + 4 + n], at + 4 + n
for _ in range(3):  # cipher, KDF, KDF options
    _, at = string(at)
at += 4             # key count
_, at = string(at)  # public blob
section, _ = string(at)
open(sys.argv[2], 'wb').write(b'\x02' + section)
PY
chmod 644 "$msg"/* "$keys"/*
ls -l "$msg" "$keys"
