#!/usr/bin/python3
"""The RSA private operation (bench/rsa_bench.cpp: CRT, blinding and the check
of the result, on keys made here with OpenSSL) and the bare CRT-sized
exponentiations (bench/bignum_bench.cpp) against `openssl speed` RSA sign
operations (which blind and check too) for 2048- and 4096-bit keys, in one
run. Prints operations per second and the ratios ours / OpenSSL (reported
only)."""
import json
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
bench = os.path.join(os.path.dirname(here), "build", "bench", "bench", "gs_bench")

ours = {"BM_BigNum_CrtExp": {}, "BM_Rsa_PrivateOp": {}}
with tempfile.TemporaryDirectory() as keys:
    for bits in (2048, 4096):
        pem = os.path.join(keys, f"rsa{bits}.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", f"rsa_keygen_bits:{bits}",
                        "-out", pem], check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", pem, "-outform", "DER",
                        "-out", os.path.join(keys, f"rsa{bits}.p8.der")], check=True, capture_output=True)
    out = subprocess.run([bench, "--benchmark_filter=BM_BigNum_CrtExp|BM_Rsa_PrivateOp", "--benchmark_format=json",
                          "--benchmark_min_time=1"], check=True, capture_output=True, text=True,
                         env=dict(os.environ, GS_BENCH_RSA_KEYS=keys)).stdout
for b in json.loads(out)["benchmarks"]:
    name, bits = b["name"].split("/")[:2]
    if "items_per_second" in b:
        ours[name][int(bits)] = b["items_per_second"]

ssl = {}
text = subprocess.run(["openssl", "speed", "-mr", "-seconds", "3", "rsa2048", "rsa4096"],
                      capture_output=True, text=True).stdout
for line in text.splitlines():
    # +F2:<index>:<bits>:<sign>:<verify>; OpenSSL 3 gives operations per
    # second, older releases seconds per operation.
    if line.startswith("+F2:"):
        f = line.split(":")
        v = float(f[3])
        ssl[int(f[2])] = v if v >= 1.0 else 1.0 / v


def ratio(a, b):
    return f"{a / b:7.3f}" if a and b else "    n/a"


print(f"{'key bits':>8} {'private op/s':>13} {'CRT exp/s':>10} {'openssl sign/s':>15} {'op/ssl':>7} {'exp/ssl':>7}"
      f" {'op/exp':>7}")
for bits in (2048, 4096):
    op, exp, s = ours["BM_Rsa_PrivateOp"].get(bits), ours["BM_BigNum_CrtExp"].get(bits), ssl.get(bits)
    print(f"{bits:>8} {op or 0:13.1f} {exp or 0:10.1f} {s or 0:15.1f} {ratio(op, s)} {ratio(exp, s)}"
          f" {ratio(op, exp)}")
