"""Inference speed on one thread (3-minute input) and peak resident memory (10-minute input) of an
exported model through the plug-in's ONNX Runtime library. python3 speed.py MODEL.onnx
Each measurement runs in a fresh process without torch, so the resident figure is the runtime's."""
import json
import os
import subprocess
import sys

CHILD = r'''
import json, resource, sys, time
import numpy as np
sys.path.insert(0, sys.argv[1])
import ortrun
rt = ortrun.Runtime(1)
s = rt.session(sys.argv[2])
seconds = float(sys.argv[3])
x = (np.random.default_rng(0).standard_normal(int(seconds * 44100) // 512 * 512) * 0.05).astype(np.float32)
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
rt.run(s, x)  # the first run at a new length sizes the arena
c, w = time.process_time(), time.time()
rt.run(s, x)
print(json.dumps({"cpu": time.process_time() - c, "wall": time.time() - w, "base_mb": base,
                  "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
'''


def measure(model, seconds):
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run([sys.executable, "-c", CHILD, here, model, str(seconds)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    model = sys.argv[1]
    a = measure(model, 180)
    b = measure(model, 600)
    res = {"through training/speed.py (same library, one thread, second run of a session), 3-minute input":
           f"{a['cpu']:.2f} s CPU ({180 / a['cpu']:.0f}x real time), {a['wall']:.2f} s wall",
           "through training/speed.py, 10-minute input": f"peak resident {b['peak_mb']:.0f} MB (process before the run: {b['base_mb']:.0f} MB)",
           "load average while measured": " ".join(f"{v:.0f}" for v in os.getloadavg())}
    print(json.dumps(res, indent=1))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "work", "speed.json"), "w") as fh:
        json.dump(res, fh, indent=1)


if __name__ == "__main__":
    main()
