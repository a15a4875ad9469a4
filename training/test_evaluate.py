"""What the evaluation says of a class's misses and false notes: for each hit missed, what was called
within the tolerance instead; for each note that matched no hit, what was played there instead; a
note matched to a hit of its own class counts in neither.
  python3 test_evaluate.py"""
from common import CLASSES
from evaluate import false_hits, missed_hits

K, S, LT, RIDE, HH = (CLASSES.index(n) for n in ("kick", "snare", "low tom", "ride", "clsd HH"))


def run(ref, notes):
    # evaluate's run: (kit, name, ref [(t, class, velocity)], notes [(t, class, velocity, 0, onset)], onset)
    return ("kit", "perf", ref, [(t, c, 0.5, 0, 1.0) for t, c in notes], None)


CASES = [
    # a kick also called a low tom; a low tom hit found; a false low tom over nothing
    ("false notes",
     [run([(1.0, K, 90), (2.0, LT, 80)], [(1.0, K), (1.01, LT), (2.0, LT), (3.0, LT)])],
     lambda: false_hits,
     {"low tom": {"false": 2, "played_instead": {"kick": 1, "-": 1}}}),
    # a ride called a closed hi-hat, a ride missed over nothing, a ride found 40 ms late
    ("missed hits",
     [run([(1.0, RIDE, 60), (2.0, RIDE, 60), (3.0, RIDE, 100)], [(1.0, HH), (3.04, RIDE)])],
     lambda: missed_hits,
     {"ride": {"missed": 2, "of": 3, "called_instead": {"clsd HH": 1, "-": 1}}}),
    # every note on its own hit: nothing to report
    ("all matched",
     [run([(1.0, K, 90), (1.0, S, 90)], [(1.02, K), (0.98, S)])],
     lambda: false_hits,
     {}),
]


def main():
    failed = 0
    for name, runs, fn, want in CASES:
        got = fn()(runs)
        got = {c: {k: v for k, v in r.items() if k != "missed_by_velocity"} for c, r in got.items()}
        ok = got == want
        failed += not ok
        print(("ok  " if ok else "FAIL") + f" {name}" + ("" if ok else f": {got} != {want}"))
    if failed:
        raise SystemExit(f"{failed} failed")


if __name__ == "__main__":
    main()
