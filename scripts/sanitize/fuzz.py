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


COMPACT_XML_MAGIC = struct.pack("<i", 0x21324356)

# Levels around the readers' bounds (64 for XML, 32 for JSON) and far past them: 10,000 levels
# overflowed the stack under the sanitizers, 200,000 in the normal build.
NESTING_DEPTHS = [31, 32, 33, 63, 64, 65, 1000, 10000, 200000]


def with_compact_length(original, data, delta):
    """A compact XML state keeps the length of its text in bytes 4 to 7: text put in grows it."""
    if len(data) >= 8 and data[:4] == COMPACT_XML_MAGIC:
        length = struct.unpack("<i", data[4:8])[0]
        data = data[:4] + struct.pack("<i", length + delta) + data[8:]
    return data


def first_open_tag_end(data):
    """Where the first element that holds others opens (just after its '>'), in the text after
    the XML declaration; None when there is none."""
    at = data.find(b"<?xml")
    if at < 0:
        return None
    i = at
    while True:
        i = data.find(b"<", i + 1)
        if i < 0 or i + 1 >= len(data):
            return None
        if not chr(data[i + 1]).isalpha():
            continue
        end = data.find(b">", i)
        if end < 0:
            return None
        if data[end - 1:end] != b"/":
            return end + 1


def nesting_inputs(sample):
    """An element, or a JSON array and object, nested ever deeper inside the sample's document,
    closed and left open, and an XML document type whose entity is made of itself (the parser
    expands it by calling itself): every text format, whatever frames it."""
    if sample.lstrip()[:1] in (b"{", b"["):
        at = sample.find(b"{") + 1
        for depth in NESTING_DEPTHS:
            yield "nest-json-array-%d" % depth, sample[:at] + b'"deep": ' + b"[" * depth + b"]" * depth + b", " + sample[at:]
            yield "nest-json-object-%d" % depth, sample[:at] + b'"deep": ' + b'{"a": ' * depth + b"1" + b"}" * depth + b", " + sample[at:]
            yield "nest-json-open-%d" % depth, sample[:at] + b'"deep": ' + b"[" * depth
        return
    at = first_open_tag_end(sample)
    if at is None:
        return
    for depth in NESTING_DEPTHS:
        for form, text in (("closed", b"<a>" * depth + b"</a>" * depth),
                           ("attributes", b'<a x="1">' * depth + b"</a>" * depth),
                           ("open", b"<a>" * depth)):
            yield "nest-xml-%s-%d" % (form, depth), with_compact_length(sample, sample[:at] + text + sample[at:], len(text))
    header_end = sample.find(b"?>", sample.find(b"<?xml")) + 2
    for name, doctype, use in (("entity-of-itself", b'<!DOCTYPE x [<!ENTITY x "&&x;">]>', b"<z>&x;</z>"),
                               ("entities-doubling", b"<!DOCTYPE x [" + b"".join(b'<!ENTITY e%d "&e%d;&e%d;">' % (i, i + 1, i + 1) for i in range(40))
                                                     + b'<!ENTITY e40 "x">]>', b"<z>&e0;</z>")):
        data = sample[:header_end] + doctype + sample[header_end:at] + use + sample[at:]
        yield "doctype-%s" % name, with_compact_length(sample, data, len(doctype) + len(use))


def xml_walk_inputs(sample):
    """What JUCE's XML parser reads otherwise than a count of tags does, nested deep inside the
    sample's document: comments and processing instructions inside tags (holding a quote, '/>' or
    a closing tag), a processing instruction that only '?>' ends, and elements in an unknown
    entity's name; and what makes the parser loop, read past the text or take time out of
    proportion: text after a processing instruction inside an element, a character reference cut
    off, one element of many attributes, many entities in one value or in text that never end."""
    at = first_open_tag_end(sample)
    if at is None:
        return
    for depth in NESTING_DEPTHS:
        opens = b"<A>" * depth
        for form, text in (("quote-in-comment", b'<R <!-- " -->>' + opens + b'">'),
                           ("quote-in-instruction", b'<R <?x "?>>' + opens + b'">'),
                           ("self-closing-in-instruction", b"<R <?p /> ?>>" + opens),
                           ("self-closing-in-comment", b"<R <!-- /> -->>" + opens),
                           ("closing-tags-in-instructions", b"<A><?p > </a> ?>" * depth),
                           ("instruction-ended-by-its-mark", b"<?x > <!-- ?>" + opens + b"-->" + b"</A>" * depth),
                           ("entity-of-elements", b"<R>&" + opens + b";</R>")):
            yield "xml-%s-%d" % (form, depth), with_compact_length(sample, sample[:at] + text + sample[at:], len(text))
    for count in (256, 257, 20000, 100000):
        text = b"<a" + b"".join(b' a%d="1"' % i for i in range(count)) + b"/>"
        yield "xml-attributes-%d" % count, with_compact_length(sample, sample[:at] + text + sample[at:], len(text))
    for count in (1024, 1025, 300000):
        text = b'<a v="' + b"&amp;" * count + b'"/>'
        yield "xml-entities-%d" % count, with_compact_length(sample, sample[:at] + text + sample[at:], len(text))
    for name, text in (("text-after-instruction", b"<a><?p?>x</a>"), ("entities-never-ending", b"<a>" + b"&a" * 100000 + b"</a>"),
                       ("long-text-then-entities", b'<a v="' + b"v" * (1 << 20) + b"&amp;" * 1000 + b'"/>')):
        yield "xml-%s" % name, with_compact_length(sample, sample[:at] + text + sample[at:], len(text))
    for cut in (b'<a v="&#x', b"<a>&#x4"):
        yield "xml-cut-reference-%d" % len(cut), sample[:at] + cut
    if sample.startswith(b"<?xml"):
        yield "xml-byte-order-mark", b"\xef\xbb\xbf" + sample


INT64_LIES = [(1 << 63) - 1, (1 << 63) - 8, (1 << 63) - 100, 1 << 63, (1 << 64) - 1, (1 << 62), 1 << 40, 1 << 32,
              (1 << 32) - 1, 0, 1, 7, 44, 45]


def as_rf64(riff):
    """The RIFF sample laid out as RF64, as a writer of files past 4 GiB lays it out: a ds64
    chunk first with the RIFF size, the data size and the frame count, and 32-bit sizes of ~0."""
    chunks, at = b"", 12
    block_align = 4
    while at + 8 <= len(riff):
        chunk_id, length = riff[at:at + 4], struct.unpack("<I", riff[at + 4:at + 8])[0]
        whole = riff[at:at + 8 + length + (length & 1)]
        if chunk_id == b"fmt ":
            block_align = struct.unpack("<H", riff[at + 20:at + 22])[0] or 1
        if chunk_id == b"data":
            whole = b"data" + struct.pack("<I", 0xFFFFFFFF) + riff[at + 8:]
            data_bytes = len(riff) - at - 8
        if chunk_id != b"JUNK":
            chunks += whole
        at += 8 + length + (length & 1)
    ds64 = b"ds64" + struct.pack("<I", 28) + struct.pack("<QQQI", 48 + len(chunks) - 8, data_bytes, data_bytes // block_align, 0)
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + chunks


def rf64_inputs(sample, count, seed):
    """RF64 forms of a WAV sample whose sizes lie: each ds64 field at the values that overflow a
    sum or cannot be a size, then seeded lies in several fields at once, a second ds64, and a
    ds64 in a RIFF file."""
    if sample[:4] != b"RIFF" or sample[8:12] != b"WAVE":
        return
    rf64 = as_rf64(sample)
    fields = {"riff": 20, "data": 28, "frames": 36}
    yield "rf64-truthful", rf64
    for name, at in fields.items():
        for value in INT64_LIES:
            yield "rf64-%s-%d" % (name, value), rf64[:at] + struct.pack("<Q", value) + rf64[at + 8:]
    for length in (0, 27, 29, 0xFFFFFFF0, 0xFFFFFFFF):
        yield "rf64-ds64-length-%d" % length, rf64[:16] + struct.pack("<I", length) + rf64[20:]
    ds64 = rf64[12:48]
    yield "rf64-second-ds64", rf64 + ds64
    yield "rf64-ds64-after-fmt", rf64[:12] + rf64[48:72] + ds64 + rf64[72:]
    yield "riff-with-ds64", sample[:12] + ds64[:4] + struct.pack("<I", 28) + struct.pack("<QQQI", (1 << 63) - 1, (1 << 63) - 1, 1, 0) + sample[12:]
    for i in range(count):
        rng = random.Random("rf64:%d:%d" % (seed, i))
        data = bytearray(rf64)
        for name in rng.sample(sorted(fields), rng.randint(1, 3)):
            value = rng.choice(INT64_LIES) + rng.choice([0, 0, 1, -1, 8, -8])
            data[fields[name]:fields[name] + 8] = struct.pack("<Q", value % (1 << 64))
        if rng.randrange(4) == 0:
            data[rf64.find(b"data") + 4:rf64.find(b"data") + 8] = struct.pack("<I", rng.choice([0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE]))
        yield "rf64-%d-seed-%d" % (i, seed), bytes(data)


def riff_chunk(chunk_id, body):
    return chunk_id + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def with_chunk(wav, chunk, before_data):
    """The WAV sample with a chunk put before its data chunk or after its last, its RIFF size
    following."""
    at = wav.find(b"data", 12) if before_data else len(wav)
    data = wav[:at] + chunk + wav[at:]
    return data[:4] + struct.pack("<I", len(data) - 8) + data[8:]


# The chunks JUCE's WAV reader parses as XML, and those it walks or copies into its metadata.
XML_CHUNKS = [b"iXML", b"axml"]
READ_CHUNKS = [b"bext", b"smpl", b"inst", b"INST", b"cue ", b"acid", b"Trkn", b"LIST"]
LABEL_COUNTS = [1, 1000, 25000, 100000]


def wav_metadata_inputs(sample, count, seed):
    """Metadata a WAV sample's reader meets before and after the audio: XML nested deep inside
    every chunk JUCE parses as XML (closed, left open, with attributes, and in RF64 form), lists
    of many labels, empty or shorter than their cue id, and other adtl and INFO entries whose
    lengths lie, every chunk JUCE reads with lengths that are too short or run past the list or
    the file, and files of empty chunks and lists; then seeded lists and chunks of such entries."""
    if sample[:4] != b"RIFF" or sample[8:12] != b"WAVE":
        return
    for chunk_id in XML_CHUNKS:
        for depth in NESTING_DEPTHS:
            for form, text in (("closed", b"<a>" * depth + b"</a>" * depth),
                               ("attributes", b'<a x="1">' * depth + b"</a>" * depth),
                               ("open", b"<a>" * depth)):
                for where, before in (("before", True), ("after", False)):
                    name = "%s-nest-%s-%d-%s-data" % (chunk_id.decode(), form, depth, where)
                    yield name, with_chunk(sample, riff_chunk(chunk_id, text), before)
        deep = with_chunk(sample, riff_chunk(chunk_id, b"<a>" * 200000), True)
        yield "%s-nest-200000-rf64" % chunk_id.decode(), as_rf64(deep)
        yield "%s-in-list-nest-200000" % chunk_id.decode(), with_chunk(sample, riff_chunk(b"LIST", b"INFO" + riff_chunk(chunk_id, b"<a>" * 200000)), True)

    def adtl(entries):
        return riff_chunk(b"LIST", b"adtl" + b"".join(entries))

    for n in LABEL_COUNTS:
        yield "labels-empty-%d" % n, with_chunk(sample, adtl([b"labl\0\0\0\0"] * n), True)
        yield "labels-%d" % n, with_chunk(sample, adtl([riff_chunk(b"labl", b"\1\0\0\0cue")] * n), True)
        yield "notes-empty-%d-after-data" % n, with_chunk(sample, adtl([b"note\0\0\0\0"] * n), False)
    for entry, length in ((b"labl", 1), (b"labl", 3), (b"note", 2), (b"ltxt", 0), (b"ltxt", 19), (b"labl", 0xFFFFFFFF),
                          (b"ltxt", 0x7FFFFFFF), (b"labl", 1000)):
        body = entry + struct.pack("<I", length) + b"\1\0\0\0" + b"x" * 16
        yield "adtl-%s-length-%d" % (entry.decode().strip(), length), with_chunk(sample, adtl([body] * 3), True)
    for length in (0, 1, 4, 0xFFFFFFFF, 0x7FFFFFFF):
        info = b"INAM" + struct.pack("<I", length) + b"name"
        yield "info-length-%d" % length, with_chunk(sample, riff_chunk(b"LIST", b"INFO" + info * 3), True)
    for chunk_id in READ_CHUNKS + XML_CHUNKS:
        for length in (0, 1, 3, 0x7FFFFFFF, 0xFFFFFFFF):
            lying = chunk_id + struct.pack("<I", length) + b"\xff" * 64
            yield "%s-length-%d" % (chunk_id.decode().strip(), length), with_chunk(sample, lying, True)
            yield "%s-length-%d-at-end" % (chunk_id.decode().strip(), length), with_chunk(sample, lying, False)
    yield "empty-chunks-100000", with_chunk(sample, b"JUNK\0\0\0\0" * 100000, True)
    yield "empty-lists-100000", with_chunk(sample, b"LIST\0\0\0\0" * 100000, True)
    for i in range(count):
        rng = random.Random("wav-metadata:%d:%d" % (seed, i))
        entries = []
        for _ in range(rng.randint(1, 40)):
            entry = rng.choice([b"labl", b"note", b"ltxt", b"INAM", b"ICMT", b"iXML", b"JUNK"])
            body = bytes(rng.randrange(256) for _ in range(rng.randint(0, 24)))
            length = rng.choice([len(body), len(body), rng.choice(INT32S) % (1 << 32), rng.randint(0, 40)])
            entries.append(entry + struct.pack("<I", length) + body)
        list_type = rng.choice([b"adtl", b"INFO", b"info", b"xxxx"])
        chunk = riff_chunk(b"LIST", list_type + b"".join(entries)) if rng.randrange(3) else rng.choice(READ_CHUNKS + XML_CHUNKS) + b"".join(entries)
        yield "wav-metadata-%d-seed-%d" % (i, seed), with_chunk(sample, chunk, rng.randrange(2) == 0)


RANGE_KEYS = [b"visTime", b"visNote", b"loopRange"]
RANGE_VALUES = [b"1e15|1.0000000001e15", b"1e38|3.4e38", b"-3.4e38|3.4e38", b"-1e308|1e308", b"999999999|1000000000",
                b"999999999.99|1000000000", b"1e9|1e9", b"1e7|1.0000001e7", b"-1e15|-1e14", b"5e-324|1e-323",
                b"0|1e-300", b"nan|inf", b"-inf|inf", b"1e400|2e400", b"2|1", b"0|0", b"-5|-1", b"18446744073709551616|1",
                b"|", b"1e15", b"1e15|", b"|1e15"]


def range_inputs(sample, count, seed):
    """The editor state's stored view and loop ranges, each set to far, tiny, reversed and
    unreadable pairs, then seeded pairs of such values in several keys at once."""
    if not any(b' %s="' % key in sample for key in RANGE_KEYS):
        return

    def with_range(data, key, value):
        at = data.find(b' %s="' % key)
        if at < 0:
            return data
        start = at + len(key) + 3
        end = data.find(b'"', start)
        return with_compact_length(data, data[:start] + value + data[end:], len(value) - (end - start))

    for key in RANGE_KEYS:
        for value in RANGE_VALUES:
            yield "range-%s-%s" % (key.decode(), value.decode()), with_range(sample, key, value)
    for i in range(count):
        rng = random.Random("range:%d:%d" % (seed, i))
        data = sample
        for key in rng.sample(RANGE_KEYS, rng.randint(1, 3)):
            numbers = [rng.choice(RANGE_VALUES).split(b"|")[0] or b"0" for _ in range(2)]
            data = with_range(data, key, b"|".join(numbers))
        yield "range-%d-seed-%d" % (i, seed), data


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
        if args.nesting:
            yield from nesting_inputs(sample)
        if args.xml:
            yield from xml_walk_inputs(sample)
        yield from rf64_inputs(sample, args.rf64, args.seed)
        yield from range_inputs(sample, args.ranges, args.seed)
        yield from wav_metadata_inputs(sample, args.wav_metadata, args.seed)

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
    p.add_argument("--nesting", type=int, default=1, help="1: documents nested deep inside every text format's sample, 0: none")
    p.add_argument("--xml", type=int, default=1, help="1: what JUCE's XML parser reads otherwise than a count of tags, and what costs it time out of proportion, inside every XML sample; 0: none")
    p.add_argument("--rf64", type=int, default=300, help="seeded RF64 size lies per WAV format, beyond the fixed ones")
    p.add_argument("--ranges", type=int, default=300, help="seeded view and loop ranges per editor state format, beyond the fixed ones")
    p.add_argument("--wav-metadata", type=int, default=300, help="seeded metadata lists and chunks per WAV format, beyond the fixed"
                   " nested XML, label lists and lying lengths")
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
    lines.append("seed %d, %d mutations and %d invalid-UTF-8 inputs per format, deep nesting %s, XML walk inputs %s, %d RF64 lies"
                 " and %d metadata lists per WAV format and %d view ranges per editor state beyond the fixed ones, %.0f s per"
                 " input at most after a start-up of %g s at most, %d jobs; %.0f s in all"
                 % (args.seed, args.mutations, args.utf8, "on" if args.nesting else "off", "on" if args.xml else "off", args.rf64,
                    args.wav_metadata, args.ranges, args.timeout, args.startup, args.jobs, time.monotonic() - started))
    summary = "\n".join(lines)
    print(summary)
    with open(os.path.join(args.findings, "summary.txt"), "w") as f:
        f.write(summary + "\n")
    if found:
        print("findings are in %s (each format's reader.log has the reports)" % args.findings)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
