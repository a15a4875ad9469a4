"""Networks rebuilt from their saved weights alone, as export.py and the ensemble tools rebuild them:
with or without the band detectors or the velocity reference, alone and mixed in one ensemble,
they give what the saved networks gave, frame for frame.  python3 test_net.py"""
import sys

import torch

from common import build_modules


def main():
    torch.set_num_threads(1)
    torch.manual_seed(0)
    _, Net, _ = build_modules()
    shapes = [{}, {"band_conv": 16}, {"band_conv": 8, "velocity_context": True}]
    nets = [Net(**s).eval() for s in shapes]
    feats = torch.rand(1, 2, 144, 37) * 4
    failures = []
    for shape, net in zip(shapes, nets):
        again = Net.from_state(net.state_dict()).eval()
        with torch.no_grad():
            (a, b), (c, d) = net(feats), again(feats)
        if a.shape != (1, 9, 37) or not (torch.equal(a, c) and torch.equal(b, d)):
            failures.append(f"{shape}: rebuilt network differs")
    state = {f"members.{i}.{k}": v for i, net in enumerate(nets) for k, v in net.state_dict().items()}
    rebuilt = Net.from_state(state).eval()
    with torch.no_grad():
        outs = [net(feats) for net in nets]
        lo, lv = rebuilt(feats)
    if not (torch.allclose(lo, sum(o[0] for o in outs) / 3, atol=1e-6)
            and torch.allclose(lv, sum(o[1] for o in outs) / 3, atol=1e-6)):
        failures.append("mixed ensemble differs from its members' average")
    if failures:
        sys.exit("\n".join(failures))
    print("rebuilt networks match:", len(shapes), "shapes and one mixed ensemble")


if __name__ == "__main__":
    main()
