#!/usr/bin/python3
"""The drum analysis's speed and memory on one core, as a user's machine runs it, in one command:

    bench/one_core_speed.py [--build build] [--core N] [--runs 5] [--model FILE] [--tool FILE]

A 3-minute stereo 44.1 kHz song (two Groove performances played through FluidR3 with fluidsynth,
made once under <build>/bench-audio/) goes through zantic_transcribe pinned with taskset to one
core, its runtime on one intra-op and one inter-op thread (--threads 1). Each run is a fresh
process, timed from its start to its exit; the tool also reports the model's load and the
analysis apart (a plug-in keeps its loaded model between analyses). --tool times another build's
tool (one without --timing and --threads: the whole process only). Then peak resident memory of the whole
tool for 2.5, 5 and 10 minutes (/usr/bin/time), and the plug-in's benchmark of the model alone
(zantic_bench EmbeddedModelInference, pinned the same way). The load average is printed before
and after: on a busy machine the figures are slower than on a quiet one.
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
# $GROOVE_MIDI, else the shared data beside the repository
GROOVE = os.environ.get("GROOVE_MIDI") or os.path.normpath(os.path.join(HERE, "..", "..", "shared", "data", "groove-midi"))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
PERFORMANCES = ["drummer1/session3/1_rock-prog_125_beat_4-4.mid", "drummer1/session1/28_latin-samba_116_beat_4-4.mid"]
RATE = 44100


def songs(folder):
    """song_<seconds>.wav for 150, 180, 300 and 600 s: the performances one after the other, cut."""
    wanted = {s: os.path.join(folder, f"song_{s}.wav") for s in (150, 180, 300, 600)}
    if all(os.path.exists(p) for p in wanted.values()):
        return wanted
    os.makedirs(folder, exist_ok=True)
    frames = b""
    for i, mid in enumerate(PERFORMANCES):
        out = os.path.join(folder, f"performance_{i}.wav")
        subprocess.run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-r", str(RATE), "-F", out, SOUNDFONT,
                        os.path.join(GROOVE, mid)], check=True, capture_output=True)
        with wave.open(out) as w:
            assert w.getnchannels() == 2 and w.getframerate() == RATE and w.getsampwidth() == 2
            frames += w.readframes(w.getnframes())
    for seconds, path in wanted.items():
        assert len(frames) >= seconds * RATE * 4, "the performances are shorter than the longest song"
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(frames[:seconds * RATE * 4])
    return wanted


def load():
    return " ".join(f"{v:.1f}" for v in os.getloadavg())


def summary(values):
    return f"min {min(values):.3f} s, median {statistics.median(values):.3f} s"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--core", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--model", help="an ONNX model file in place of the built-in one")
    ap.add_argument("--tool", help="another zantic_transcribe to time")
    args = ap.parse_args()
    tool = args.tool or os.path.join(args.build, "tools", "transcribe", "zantic_transcribe")
    bench = os.path.join(args.build, "bench", "zantic_bench")
    audio = songs(os.path.join(args.build, "bench-audio"))
    pin = ["taskset", "-c", str(args.core)]
    model = ["--model", args.model] if args.model else []
    print(f"load average before: {load()} on {os.cpu_count()} cores; pinned to core {args.core}")

    options = ["--threads", "1"]
    split = subprocess.run([tool, "--help"], capture_output=True, text=True).stdout.find("--timing") >= 0
    if not split:
        options = []
        print("this tool has no --timing or --threads (its session was one thread all the same): whole process only")
    walls, cpus, loads, analyses = [], [], [], []
    for _ in range(args.runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        err = subprocess.run(pin + [tool, audio[180], "--output", os.devnull] + options + (["--timing"] if split else [])
                             + model, check=True, capture_output=True, text=True).stderr
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if split:
            m = re.search(r"model load ([\d.]+) s, analysis ([\d.]+) s", err)
            loads.append(float(m.group(1)))
            analyses.append(float(m.group(2)))
    print(f"whole tool, 3-minute song, {args.runs} runs, process start to exit: {summary(walls)} "
          f"({180 / min(walls):.0f}x / {180 / statistics.median(walls):.0f}x real time)")
    # What the process spent on its core, without the time other processes held it.
    print(f"  its CPU time, user and system: {summary(cpus)} "
          f"({180 / min(cpus):.0f}x / {180 / statistics.median(cpus):.0f}x real time)")
    if split:
        both = [a + b for a, b in zip(loads, analyses)]
        print(f"  model load and analysis: {summary(both)} ({180 / min(both):.0f}x / {180 / statistics.median(both):.0f}x)")
        print(f"  analysis alone, from reading to notes (model kept loaded): {summary(analyses)} "
              f"({180 / min(analyses):.0f}x / {180 / statistics.median(analyses):.0f}x real time)")
        print(f"  model load: {summary(loads)}")

    peaks = {}
    for seconds in (150, 300, 600):
        err = subprocess.run(pin + ["/usr/bin/time", "-f", "%M", tool, audio[seconds], "--output", os.devnull]
                             + options + model, check=True, capture_output=True, text=True).stderr
        peaks[seconds] = int(err.strip().splitlines()[-1]) / 1024
    print("peak resident memory of the tool: " + ", ".join(f"{s / 60:g} min {mb:.0f} MB" for s, mb in peaks.items()))

    if os.path.exists(bench) and not args.model and not args.tool:
        out = subprocess.run(pin + [bench, "--benchmark_filter=EmbeddedModelInference/180",
                                    "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                             capture_output=True, text=True).stdout
        rows = [l for l in out.splitlines() if "EmbeddedModelInference" in l]
        print("plug-in benchmark, the model alone (one thread), 3 minutes:\n  " + "\n  ".join(rows))
    print(f"load average after: {load()}")


if __name__ == "__main__":
    sys.exit(main())
