"""One checkpoint of several trained networks whose logits are averaged (Ensemble in common.py).
Runs of their own recipe or seed err apart, and next to the graph's framings the networks are
cheap: each further one adds about a sixth to one network's inference time.

  python3 ensemble.py checkpoint/model.pt work/vctx_1.pt work/vctx_2.pt work/vctx_3.pt work/vctx_4.pt
"""
import sys

import torch

from common import build_modules


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    dst, srcs = sys.argv[1], sys.argv[2:]
    _, Net, _ = build_modules()
    state, members = {}, []
    for i, src in enumerate(srcs):
        ck = torch.load(src)
        if any(k.startswith("members.") for k in ck["net"]):
            raise SystemExit(f"{src} is an ensemble already")
        Net.from_state(ck["net"])  # each member must be a whole network
        state.update({f"members.{i}.{k}": v for k, v in ck["net"].items()})
        members.append({k: v for k, v in ck.items() if k not in ("net", "opt")})
    out = {"net": state, "members": members,
           "step": max(m["step"] for m in members),
           "elapsed": sum(m["elapsed"] for m in members)}
    torch.save(out, dst)
    print("saved", dst, "with", len(srcs), "members:", [(m["step"], round(m["elapsed"] / 60, 1)) for m in members])


if __name__ == "__main__":
    main()
