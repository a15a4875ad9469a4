"""Export the trained network with its calibration as the shipped ONNX model (IR 8, opset 17).

  python3 export.py [out.onnx]     # reads checkpoint/model.pt and checkpoint/calibration.json
"""
import json
import os
import sys

import numpy as np
import onnx
import torch

from common import HERE, build_modules

CALIB = os.environ.get("CALIB", os.path.join(HERE, "checkpoint", "calibration.json"))


def load_exported():
    _, Net, Exported = build_modules()
    ck = torch.load(os.environ.get("CKPT", os.path.join(HERE, "checkpoint", "model.pt")))
    net = Net.from_state(ck["net"])
    model = Exported(net)
    if os.path.exists(CALIB):
        cal = json.load(open(CALIB))
        model.scale.copy_(torch.tensor(cal["scale"], dtype=torch.float32).view(1, 9, 1))
        model.bias.copy_(torch.tensor(cal["bias"], dtype=torch.float32).view(1, 9, 1))
        if "velocity_scale" in cal:
            model.vscale.copy_(torch.tensor(cal["velocity_scale"], dtype=torch.float32).view(1, 9, 1))
            model.vbias.copy_(torch.tensor(cal["velocity_bias"], dtype=torch.float32).view(1, 9, 1))
    model.eval()
    return model, ck


def export(model, path):
    audio = torch.zeros(44100 // 512 * 512 * 2)
    torch.onnx.export(model, (audio,), path, opset_version=17, input_names=["audio"],
                      output_names=["onset", "velocity"],
                      dynamic_axes={"audio": {0: "samples"}, "onset": {0: "batch", 2: "frames"},
                                    "velocity": {0: "batch", 2: "frames"}},
                      do_constant_folding=True)
    m = onnx.load(path)
    m.ir_version = 8
    onnx.checker.check_model(m)
    onnx.save(m, path)
    return m


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "work", "drums.onnx")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    model, ck = load_exported()
    m = export(model, out)
    print(out, os.path.getsize(out), "bytes, IR", m.ir_version, "opset",
          [o.version for o in m.opset_import], "step", ck["step"])
    check_schema(m)


def check_schema(m):
    """The plug-in's schema: one rank-1 float input "audio" of symbolic length; outputs "onset" then
    "velocity", float [batch or 1, 9, symbolic frames]."""
    dims = lambda v: [d.dim_value if d.HasField("dim_value") else -1 for d in v.type.tensor_type.shape.dim]
    ins, outs = list(m.graph.input), list(m.graph.output)
    assert len(ins) == 1 and len(outs) == 2, "input/output count"
    assert ins[0].name == "audio" and ins[0].type.tensor_type.elem_type == 1 and dims(ins[0]) == [-1], "input"
    assert [o.name for o in outs] == ["onset", "velocity"], "output names"
    for o in outs:
        d = dims(o)
        assert o.type.tensor_type.elem_type == 1 and len(d) == 3 and d[0] in (-1, 1) and d[1] == 9 and d[2] == -1, o.name
    assert m.ir_version == 8 and [op.version for op in m.opset_import if op.domain in ("", "ai.onnx")] == [17]
    print("schema ok:", [(v.name, dims(v)) for v in ins + outs])


if __name__ == "__main__":
    main()
