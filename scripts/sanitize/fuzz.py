"""Drives zantic_fuzz: each input goes down a pipe to a running reader, which answers with one
byte when it is done. A reader that dies took a crash or a sanitizer report on that input; one
that does not answer within the time limit hangs on it. Either way the input is kept and a new
reader carries on with the next. A reader says when it has made what it needs: the time limit
counts from there, as its start-up under the sanitizers can take longer than an input may."""

import argparse
import os
import random
import select
import struct
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

INT32S = [0, 1, -1, 2, 7, 8, 255, 256, 1000, 1001, 2881, 32767, 32768, 65535, 65536,
          1 << 20, 1 << 30, 0x7FFFFFFF, -0x80000000, -2]
INT16S = [0, 1, 0xFFFF, 0x7FFF, 0x8000, 2881, 3, 32, 33, 24, 17]
DOUBLES = [float("nan"), float("inf"), float("-inf"), 1e308, -1e308, -0.0, 1e-310, 1e7, -1.0]
FLOATS = [float("nan"), float("inf"), float("-inf"), 3.4e38, -1.0, 1e-45]
BYTES = [0x00, 0x01, 0x7F, 0x80, 0xBF, 0xC0, 0xE2, 0xF0, 0xF8, 0xFE, 0xFF, 0x22, 0x3C, 0x7C]
TOKENS = [b"18446744073709551652", b"99999999999999999999999", b"-1", b"1e999", b"\xff", b"\xe2",
          b"\x80", b"\"", b"{", b"[[[[[[[[", b"<", b"&#0;", b"&#x110000;", b"\x00", b"|", b"NaN"]


# One invalid UTF-8 sequence each: overlong NUL and slash, stray continuation, lead bytes with
# nothing or ASCII after them, surrogates, past U+10FFFF, bytes UTF-8 never has.
INVALID_UTF8 = [b"\xc0\x80", b"\xc1\xaf", b"\x80", b"\xbf", b"\xc3", b"\xc3A", b"\xe2\x82", b"\xe0\x80\xaf",
                b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf0\x80\x80\xaf", b"\xf8\x88\x80\x80\x80",
                b"\xfe", b"\xff"]


def damage_text(data, rng):
    """One invalid UTF-8 sequence written over, or into, one byte of text (printable ASCII or a
    multi-byte character): reaches every text field of a format, binary or not."""
    text = [i for i, b in enumerate(data) if 0x20 <= b < 0x7F or b >= 0x80]
    if not text:
        return None
    data = bytearray(data)
    at = rng.choice(text)
    sequence = rng.choice(INVALID_UTF8)
    if rng.randrange(2):
        data[at:at + len(sequence)] = sequence
    else:
        data[at:at] = sequence
    return bytes(data)


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        n = len(data)
        op = rng.randrange(10)
        at = rng.randrange(n) if n else 0
        if n == 0 or op == 9:
            tok = rng.choice(TOKENS)
            data[at:at] = tok
        elif op == 0:
            data[at] ^= 1 << rng.randrange(8)
        elif op == 1:
            data[at] = rng.choice(BYTES)
        elif op == 2:
            data[at:at + 4] = struct.pack("<i", rng.choice(INT32S))
        elif op == 3:
            data[at:at + 2] = struct.pack("<H", rng.choice(INT16S))
        elif op == 4:
            data[at:at + 8] = struct.pack("<d", rng.choice(DOUBLES))
        elif op == 5:
            data[at:at + 4] = struct.pack("<f", rng.choice(FLOATS))
        elif op == 6:
            del data[at:at + rng.randint(1, 16)]
        elif op == 7:
            length = rng.randint(1, 64)
            data[at:at] = data[at:at + length]
        else:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
    return bytes(data)


class Reader:
    def __init__(self, fuzzer, fmt, log_path):
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen([fuzzer, fmt, "--pipe"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log)

    def wait_ready(self, timeout):
        """True once the reader says it is ready; false when it died or did not say so in time."""
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        return bool(ready) and self.proc.stdout.read(1) == b"+"

    def run(self, data, timeout):
        """'ok', 'crash' or 'hang', and the seconds it took."""
        start = time.monotonic()
        try:
            self.proc.stdin.write(struct.pack("<I", len(data)) + data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            return "crash", 0.0
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        took = time.monotonic() - start
        if not ready:
            return "hang", took
        return ("ok" if self.proc.stdout.read(1) == b"." else "crash"), took

    def finish(self):
        """The exit status once its input ends (leaks are reported at exit)."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()
        finally:
            self.log.close()

    def kill(self):
        self.proc.kill()
        self.proc.wait()
        self.log.close()


def fuzz_format(args, fmt, sample_name):
    with open(os.path.join(args.samples, sample_name), "rb") as f:
        sample = f.read()
    out = os.path.join(args.findings, fmt)
    os.makedirs(out, exist_ok=True)
    log_path = os.path.join(out, "reader.log")
    open(log_path, "wb").close()

    def inputs():
        for length in range(len(sample)):
            yield "cut-%d" % length, sample[:length]
        for i in range(args.mutations):
            rng = random.Random("%d:%s:%d" % (args.seed, fmt, i))
            yield "mutation-%d-seed-%d" % (i, args.seed), mutate(sample, rng)
        for i in range(args.utf8):
            damaged = damage_text(sample, random.Random("utf8:%d:%s:%d" % (args.seed, fmt, i)))
            if damaged is not None:
                yield "utf8-%d-seed-%d" % (i, args.seed), damaged

    counts = {"inputs": 0, "crash": 0, "hang": 0, "exit": 0, "not-ready": 0}
    slowest = (0.0, "")

    def start_reader():
        reader = Reader(args.fuzzer, fmt, log_path)
        if reader.wait_ready(args.startup):
            return reader
        counts["not-ready"] += 1
        reader.kill()
        with open(log_path, "ab") as log:
            log.write(("\n== the reader was not ready within %g s ==\n" % args.startup).encode())
        return None

    reader = start_reader()
    for name, data in inputs():
        if reader is None:
            break
        counts["inputs"] += 1
        verdict, took = reader.run(data, args.timeout)
        if took > slowest[0]:
            slowest = (took, name)
        if verdict == "ok":
            continue
        counts[verdict] += 1
        with open(os.path.join(out, "%s-%s.bin" % (verdict, name)), "wb") as f:
            f.write(data)
        reader.kill()
        with open(log_path, "ab") as log:
            log.write(("\n== %s on %s ==\n" % (verdict, name)).encode())
        reader = start_reader()
    if reader is not None and reader.finish() != 0:
        counts["exit"] += 1
    return fmt, counts, slowest, len(sample)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--fuzzer", required=True)
    p.add_argument("--samples", required=True)
    p.add_argument("--findings", required=True)
    p.add_argument("--formats", default="")
    p.add_argument("--mutations", type=int, default=10000)
    p.add_argument("--utf8", type=int, default=2000, help="inputs per format with one invalid UTF-8 sequence in its text")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--timeout", type=float, default=10.0, help="seconds per input")
    p.add_argument("--startup", type=float, default=300.0, help="seconds for a reader to get ready before its first input")
    p.add_argument("--jobs", type=int, default=2)
    args = p.parse_args()

    listed = subprocess.run([args.fuzzer, "--list"], check=True, capture_output=True, text=True).stdout
    formats = [line.split() for line in listed.splitlines() if line.strip()]
    if args.formats:
        wanted = args.formats.split(",")
        formats = [f for f in formats if f[0] in wanted]

    os.makedirs(args.findings, exist_ok=True)
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda f: fuzz_format(args, f[0], f[1]), formats))

    lines = ["%-16s %7s %8s %7s %6s %6s %9s  %s" % ("format", "sample", "inputs", "crashes", "hangs", "exit", "not ready",
                                                   "slowest input")]
    found = 0
    for fmt, c, slowest, size in results:
        found += c["crash"] + c["hang"] + c["exit"] + c["not-ready"]
        lines.append("%-16s %6dB %8d %7d %6d %6d %9d  %.2f s (%s)" % (fmt, size, c["inputs"], c["crash"], c["hang"], c["exit"],
                                                                     c["not-ready"], slowest[0], slowest[1]))
    lines.append("seed %d, %d mutations and %d invalid-UTF-8 inputs per format, %.0f s per input at most after a start-up of"
                 " %g s at most, %d jobs; %.0f s in all"
                 % (args.seed, args.mutations, args.utf8, args.timeout, args.startup, args.jobs, time.monotonic() - started))
    summary = "\n".join(lines)
    print(summary)
    with open(os.path.join(args.findings, "summary.txt"), "w") as f:
        f.write(summary + "\n")
    if found:
        print("findings are in %s (each format's reader.log has the reports)" % args.findings)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
