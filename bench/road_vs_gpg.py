#!/usr/bin/python3
"""Times the module's encode and decode roads (gs_road_bench under Wine, in
process) beside gpg's whole process on the same texts, in interleaved rounds,
and prints the median ratios (our road time / gpg's), their growth from the
smallest to the largest text, our message size beside gpg's and the peak
memory of both.

Both sides do the same work: text in, an armoured AES-256 message with zlib
compression out, under the same key derivation (iterated and salted SHA-1,
65,536 octets; --gpg-s2k=default leaves gpg's own count), and back. Both
decoders read gpg's message; gpg and our decoder each read the other's
message once per size as a check (not timed).

usage: road_vs_gpg.py [--sizes 1,10,50] [--rounds 5] [--no-seeds] [--exe GS_ROAD_BENCH.EXE]
Build first: bash scripts/build.sh win32
"""
import argparse
import base64
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
build = os.environ.get("GS_BUILD", os.path.join(root, "build"))
bench = os.path.join(build, "win32", "bench", "gs_road_bench.exe")
password = "road bench password 7"
MiB = 1 << 20


def wine_env():
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": os.path.join(build, "wineprefix"),
        "WINEARCH": "win32",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    return env


def winpath(p):
    return "Z:" + p.replace("/", "\\")


def make_text(path, size):
    """A log-like text of exactly size bytes of UTF-8, the same for every run."""
    r = random.Random(size)
    words = ("request served cache miss hit order queue worker timeout retry session user item "
             "payload upstream latency commit rollback index shard replica Grüße Zoë naïve Straße").split()
    levels = ("INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR")
    parts = []
    n = 0
    i = 0
    t = 1715900000
    while n < size:
        t += r.randrange(3)
        line = "%d.%03d [worker-%02d] %-5s %s #%d %s in %d ms\n" % (
            t, r.randrange(1000), r.randrange(32), r.choice(levels), r.choice(words), r.randrange(10 ** 6),
            " ".join(r.choice(words) for _ in range(r.randrange(3, 9))), r.randrange(2000))
        b = line.encode("utf-8")
        parts.append(b)
        n += len(b)
        i += 1
    data = b"".join(parts)[:size]
    # Cut on a character boundary, then pad with ASCII to the exact size.
    data = data.decode("utf-8", "ignore").encode("utf-8")
    data += b"." * (size - len(data))
    with open(path, "wb") as f:
        f.write(data)


def run_measured(cmd, env=None):
    """Runs cmd; returns (seconds, peak RSS in bytes, stdout) of the whole process.

    The peak comes from GNU time, which starts the command from its own small
    process: a child forked from this (large) Python process would count
    Python's pages as its own until it execs."""
    with tempfile.NamedTemporaryFile(prefix="road_rss_", delete=False) as f:
        rss_file = f.name
    try:
        t0 = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd, capture_output=True, env=env)
        seconds = time.perf_counter() - t0
        if p.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd[:4]), p.returncode,
                                                       p.stderr.decode(errors="replace")))
        with open(rss_file) as f:
            rss = int(f.read().split()[-1]) * 1024
    finally:
        os.unlink(rss_file)
    return seconds, rss, p.stdout.decode(errors="replace")


def fields(line_text, prefix):
    for line in line_text.splitlines():
        if line.startswith(prefix):
            return dict(kv.split("=", 1) for kv in line.split())
    raise RuntimeError("no '%s' line in: %s" % (prefix, line_text))


class Gpg:
    def __init__(self, home, s2k):
        self.home = home
        self.s2k = s2k

    def base(self):
        return ["gpg", "--homedir", self.home, "--batch", "--yes", "--no-tty", "--quiet", "--pinentry-mode",
                "loopback", "--passphrase", password]

    def encode(self, src, dst):
        cmd = self.base() + ["-c", "--cipher-algo", "AES256", "--compress-algo", "zlib", "--armor"]
        if self.s2k == "ours":
            cmd += ["--s2k-mode", "3", "--s2k-digest-algo", "SHA1", "--s2k-count", "65536"]
        return run_measured(cmd + ["-o", dst, src])

    def decode(self, src, dst):
        return run_measured(self.base() + ["-o", dst, "-d", src])


def ours(mode, src, dst, env):
    seconds, rss, out = run_measured(["wine", bench, mode, winpath(src), password, winpath(dst)], env)
    f = fields(out, "road=")
    return float(f["ms"]) / 1000.0, int(f["peak_ws"]), int(f["peak_ws"]) - int(f["ws_before"]), seconds, rss


def packet_bytes(path):
    """The size of the packets an armoured message carries (its Base64 body decoded)."""
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").splitlines()
    body = []
    started = False
    for line in lines[1:]:
        if not started:
            started = line.strip() == ""
            continue
        if line.startswith("=") or line.startswith("-----"):
            break
        body.append(line.strip())
    return len(base64.b64decode("".join(body)))


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default="1,10,50", help="text sizes in MiB")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--gpg-s2k", choices=("ours", "default"), default="ours")
    ap.add_argument("--no-seeds", action="store_true", help="skip the real seed-delay figures")
    ap.add_argument("--exe", help="another build of gs_road_bench.exe (e.g. a copy of an earlier one)")
    ap.add_argument("--keep", help="keep texts and messages in this folder")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    global bench
    if args.exe:
        bench = os.path.abspath(args.exe)
    for tool in ("wine", "gpg", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("%s is not installed" % tool)
    if not os.path.exists(bench):
        sys.exit("%s is missing: bash scripts/build.sh win32" % bench)

    env = wine_env()
    subprocess.run(["wineserver", "-p"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine's own services start with the first program and inherit its
    # standard handles: started here, they hold none of the pipes that the
    # timed runs' output is read from (whose end would never come).
    subprocess.run(["wineboot"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    work = args.keep or tempfile.mkdtemp(prefix="road_bench_")
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "gnupg")
    os.makedirs(home, mode=0o700, exist_ok=True)
    gpg = Gpg(home, args.gpg_s2k)
    load_start = os.getloadavg()
    print("machine: %d processors, load average %.1f %.1f %.1f at the start" % ((os.cpu_count(),) + load_start))
    print("gpg: %s" % subprocess.run(["gpg", "--version"], capture_output=True, text=True).stdout.splitlines()[0])

    texts = {}
    for s in sizes:
        texts[s] = os.path.join(work, "text%d.txt" % s)
        if not os.path.exists(texts[s]) or os.path.getsize(texts[s]) != s * MiB:
            make_text(texts[s], s * MiB)

    # One warm-up of each side (Wine's file cache, gpg's first start).
    gpg.encode(texts[sizes[0]], os.path.join(work, "warm.asc"))
    ours("encode", texts[sizes[0]], os.path.join(work, "warm_ours.asc"), env)

    res = {s: {k: [] for k in ("enc", "genc", "dec", "gdec", "ratio_enc", "ratio_dec", "ws_enc", "dws_enc",
                                "ws_dec", "dws_dec", "rss_genc", "rss_gdec", "wine_enc", "wine_dec")}
           for s in sizes}
    sizes_out = {}
    for r in range(args.rounds):
        for s in sizes:
            txt = texts[s]
            g_asc = os.path.join(work, "gpg%d.asc" % s)
            o_asc = os.path.join(work, "ours%d.asc" % s)
            d = res[s]
            # Alternate who goes first, so that a drift of the load hits both.
            order = ("ours", "gpg") if r % 2 == 0 else ("gpg", "ours")
            for who in order:
                if who == "ours":
                    t, ws, dws, wall, _ = ours("encode", txt, o_asc, env)
                    d["enc"].append(t), d["ws_enc"].append(ws), d["dws_enc"].append(dws), d["wine_enc"].append(wall)
                else:
                    t, rss, _ = gpg.encode(txt, g_asc)
                    d["genc"].append(t), d["rss_genc"].append(rss)
            for who in order:
                if who == "ours":
                    t, ws, dws, wall, _ = ours("decode", g_asc, os.path.join(work, "ours_of_gpg%d.txt" % s), env)
                    d["dec"].append(t), d["ws_dec"].append(ws), d["dws_dec"].append(dws), d["wine_dec"].append(wall)
                else:
                    t, rss, _ = gpg.decode(g_asc, os.path.join(work, "gpg_of_gpg%d.txt" % s))
                    d["gdec"].append(t), d["rss_gdec"].append(rss)
            d["ratio_enc"].append(d["enc"][-1] / d["genc"][-1])
            d["ratio_dec"].append(d["dec"][-1] / d["gdec"][-1])
            if r == 0:
                # Checks, untimed: each side reads the other's message back to the text.
                with open(txt, "rb") as f:
                    want = f.read()
                pgp = os.path.join(work, "ours%d.pgp" % s)
                with open(o_asc, "rb") as f:
                    ours_text = f.read()
                with open(pgp, "wb") as f:
                    f.write(ours_text.replace(b"-----BEGIN ENCODED MESSAGE-----", b"-----BEGIN PGP MESSAGE-----")
                            .replace(b"-----END ENCODED MESSAGE-----", b"-----END PGP MESSAGE-----"))
                back = os.path.join(work, "gpg_of_ours%d.txt" % s)
                gpg.decode(pgp, back)
                for name, path in (("gpg of ours", back), ("ours of gpg", os.path.join(work, "ours_of_gpg%d.txt" % s))):
                    with open(path, "rb") as f:
                        if f.read() != want:
                            sys.exit("%d MiB: %s gave a different text" % (s, name))
                sizes_out[s] = (packet_bytes(o_asc), packet_bytes(g_asc), os.path.getsize(o_asc),
                                os.path.getsize(g_asc))
            print("round %d, %3d MiB: encode ours %8.1f ms gpg %8.1f ms | decode ours %8.1f ms gpg %8.1f ms"
                  % (r + 1, s, d["enc"][-1] * 1e3, d["genc"][-1] * 1e3, d["dec"][-1] * 1e3, d["gdec"][-1] * 1e3),
                  flush=True)

    load_end = os.getloadavg()
    print()
    print("medians of %d rounds (ours: the road in process; gpg: the whole process)" % args.rounds)
    print("%5s | %9s %9s %6s | %9s %9s %6s | %10s %10s %6s | %9s %9s %9s %9s"
          % ("MiB", "enc ms", "gpg ms", "ratio", "dec ms", "gpg ms", "ratio", "our pkts", "gpg pkts", "size",
             "enc peak", "gpg peak", "dec peak", "gpg peak"))
    for s in sizes:
        d = res[s]
        ob, gb = sizes_out[s][:2]
        print("%5d | %9.1f %9.1f %5.2fx | %9.1f %9.1f %5.2fx | %10d %10d %+5.1f%% | %8.1fM %8.1fM %8.1fM %8.1fM"
              % (s, median(d["enc"]) * 1e3, median(d["genc"]) * 1e3, median(d["ratio_enc"]),
                 median(d["dec"]) * 1e3, median(d["gdec"]) * 1e3, median(d["ratio_dec"]),
                 ob, gb, (ob / gb - 1) * 100,
                 median(d["ws_enc"]) / MiB, median(d["rss_genc"]) / MiB,
                 median(d["ws_dec"]) / MiB, median(d["rss_gdec"]) / MiB))
    print("message bytes are the packets (the armour's Base64 decoded); armoured, ours ends its lines with CR LF "
          "and gpg with LF:")
    for s in sizes:
        oa, ga = sizes_out[s][2:]
        print("%5d MiB: armoured %d bytes, gpg %d (%+.2f%%)" % (s, oa, ga, (oa / ga - 1) * 100))
    print("our peaks are the process's peak working set; the road's own share (peak minus the working set "
          "just before the call):")
    for s in sizes:
        d = res[s]
        print("%5d MiB: encode %.1f MiB (%.2f x the text), decode %.1f MiB (%.2f x the text); "
              "wine process wall time: encode %.0f ms, decode %.0f ms"
              % (s, median(d["dws_enc"]) / MiB, median(d["dws_enc"]) / (s * MiB), median(d["dws_dec"]) / MiB,
                 median(d["dws_dec"]) / (s * MiB), median(d["wine_enc"]) * 1e3, median(d["wine_dec"]) * 1e3))

    lo, hi = sizes[0], sizes[-1]
    mid = 10 if 10 in sizes else sizes[len(sizes) // 2]
    print()
    print("goals:")
    bad = 0

    def goal(text, ok):
        nonlocal bad
        bad += not ok
        print("  %-4s %s" % ("ok" if ok else "MISS", text))

    re_, rd = median(res[mid]["ratio_enc"]), median(res[mid]["ratio_dec"])
    goal("encode at %d MiB: %.2fx gpg (<= 1.0x)" % (mid, re_), re_ <= 1.0)
    goal("decode at %d MiB: %.2fx gpg (<= 1.0x)" % (mid, rd), rd <= 1.0)
    if hi != lo:
        for road in ("enc", "dec"):
            a, b = median(res[lo]["ratio_" + road]), median(res[hi]["ratio_" + road])
            ours_growth = median(res[hi][road]) / median(res[lo][road])
            goal("%s growth %d -> %d MiB: ratio %.2fx -> %.2fx, %.2f times (<= 1.5); our time grew %.1f times for "
                 "%d times the text" % ("encode" if road == "enc" else "decode", lo, hi, a, b, b / a, ours_growth,
                                        hi // lo), b / a <= 1.5)
    for s in sizes:
        ob, gb = sizes_out[s][:2]
        goal("message at %d MiB: %d bytes, gpg %d (%+.2f%%, <= +1%%)" % (s, ob, gb, (ob / gb - 1) * 100),
             ob <= gb * 1.01)
    print("load average %.1f %.1f %.1f at the end" % load_end)

    if not args.no_seeds:
        print()
        print("real seed gathering (one short text; real minus fast-seed time):")
        _, _, out = run_measured(["wine", bench, "seeds", winpath(os.path.join(root, "tests", "data", "keys"))], env)
        for line in out.splitlines():
            if line.startswith("seeds="):
                f = dict(kv.split("=", 1) for kv in line.split())
                print("  %-8s encode: %8.1f ms with real seeds, %6.1f ms with fast seeds, seed delay %8.1f ms"
                      % (f["seeds"], float(f["real_ms"]), float(f["fast_ms"]), float(f["seed_delay_ms"])))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
