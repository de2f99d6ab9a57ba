#!/bin/bash
# Makes the PKCS #12 fixtures under tests/data/pkcs12 with OpenSSL 3:
# one RSA-1024 key and a self-signed certificate, exported with each of the
# SHA-1 PBE ciphers the reader takes, with RC4 (refused)
# and with OpenSSL's default PBES2/AES (refused); and one DSA-1024 key.
set -euo pipefail
out="$(cd "$(dirname "$0")/../data/pkcs12" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
pass=test-pass
L="-provider legacy -provider default"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$tmp/key.pem" 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$tmp/key.pem" -outform DER -out "$out/rsa1024.p8.der"
openssl req -new -x509 -key "$tmp/key.pem" -subj "/CN=pkcs12 fixture" -days 3650 -out "$tmp/cert.pem"

export_p12() { # name, extra options
    local name="$1"; shift
    openssl pkcs12 -export $L -in "$tmp/cert.pem" -inkey "$tmp/key.pem" -name "fixture key" \
        -passout "pass:$pass" "$@" -out "$out/$name.p12"
}
export_p12 3des -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -iter 2048
export_p12 rc2_40 -keypbe PBE-SHA1-RC2-40 -certpbe PBE-SHA1-RC2-40 -macalg sha1 -iter 1000
export_p12 rc2_128 -keypbe PBE-SHA1-RC2-128 -certpbe PBE-SHA1-3DES -macalg sha1 -iter 1

export_p12 rc4 -keypbe PBE-SHA1-RC4-128 -certpbe PBE-SHA1-3DES -macalg sha1
openssl pkcs12 -export -in "$tmp/cert.pem" -inkey "$tmp/key.pem" -passout "pass:$pass" -out "$out/pbes2.p12"

# A DSA-1024 key in the same form (3DES, the same password), for the
# decoding that meets a key it cannot decrypt with.
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out "$tmp/dsa.param" 2>/dev/null
openssl genpkey -paramfile "$tmp/dsa.param" -out "$tmp/dsa.pem" 2>/dev/null
openssl req -new -x509 -key "$tmp/dsa.pem" -subj "/CN=pkcs12 dsa fixture" -days 3650 -out "$tmp/dsa_cert.pem"
openssl pkcs12 -export $L -in "$tmp/dsa_cert.pem" -inkey "$tmp/dsa.pem" -name "dsa fixture key" \
    -passout "pass:$pass" -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -iter 2048 \
    -out "$out/dsa_3des.p12"
ls -l "$out"
