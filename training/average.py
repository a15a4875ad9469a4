"""Weight averages of one ensemble's networks trained further (finetune.py): every further training
of a network starts from its weights and keeps its batch norm statistics, so, network by network,
their weights can be averaged, and mixed with the network's own.

  python3 average.py checkpoint/model.pt work/avg.pt 0.5 'work/ctl/c1_{}.pt' 'work/gap/g_{}.pt'
The third argument is the share of the ensemble's own weights; in each pattern {} is the network's
number (from 1). The velocity path and everything else stay the ensemble's.
"""
import sys

import torch


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    src, dst, share, patterns = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4:]
    ck = torch.load(src, map_location="cpu")
    net = dict(ck["net"])
    members = [dict(m) for m in ck["members"]]
    for i in range(1, len(ck["members"]) + 1):
        records = [torch.load(p.format(i), map_location="cpu") for p in patterns]
        further = [r["net"] for r in records]
        # the card tells how each network was made
        members[i - 1].update(own_share=share, further_minutes=[r.get("finetune_minutes", 0.0) for r in records])
        for k, v in ck["net"].items():
            name = k[len(f"members.{i - 1}."):]
            if not k.startswith(f"members.{i - 1}.") or not v.is_floating_point():
                continue  # batch counters stay the network's
            if any(f[name].shape != v.shape for f in further):
                raise SystemExit(f"{k}: the further trainings do not fit network {i}")
            net[k] = share * v + (1 - share) * sum(f[name] for f in further) / len(further)
    torch.save(dict(ck, net=net, members=members), dst)
    print("saved", dst, "from", len(patterns), "further trainings a network, own share", share)


if __name__ == "__main__":
    main()
