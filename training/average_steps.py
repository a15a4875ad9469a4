"""The average of a run's kept steps (model_<step>.pt, train.py --keep-every): the weights of one
stretch of a trajectory lie in one basin, so their mean is a network, often a flatter one than any
step of it. Batch norm statistics are averaged with the weights.

  python3 average_steps.py work/run1 work/run1/avg.pt --from 16000
"""
import argparse

import torch

from choose_step import kept_steps, step_of


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir", help="the run's keep dir")
    ap.add_argument("out")
    ap.add_argument("--from", dest="first", type=int, default=0, help="only steps from this one")
    args = ap.parse_args()
    kept = kept_steps(args.dir, args.first)
    records = [torch.load(p, map_location="cpu") for p in kept]
    last = records[-1]
    net = {k: (sum(r["net"][k] for r in records) / len(records) if v.is_floating_point() else v)
           for k, v in last["net"].items()}
    torch.save(dict(last, net=net, averaged_steps=[step_of(p) for p in kept]), args.out)
    print(args.out, "averages steps", [step_of(p) for p in kept])


if __name__ == "__main__":
    main()
