"""Export the trained network with its calibration as the shipped ONNX model (IR 8, opset 17).

  python3 export.py [out.onnx]     # reads checkpoint/model.pt and checkpoint/calibration.json
"""
import json
import os
import sys

import numpy as np
import onnx
import torch
from torch.onnx import register_custom_op_symbolic, symbolic_helper

from common import HERE, build_modules

CALIB = os.path.join(HERE, "checkpoint", "calibration.json")


@symbolic_helper.parse_args("v", "i", "i", "i", "v", "b", "b", "b")
def stft_symbolic(g, x, n_fft, hop, win_length, window, normalized, onesided, return_complex):
    # ONNX STFT wants [batch, length, 1] and yields [batch, frames, bins, 2]; torch's real form is
    # [batch, bins, frames, 2]
    sig = g.op("Unsqueeze", x, g.op("Constant", value_t=torch.tensor([2], dtype=torch.int64)))
    step = g.op("Constant", value_t=torch.tensor(hop, dtype=torch.int64))
    length = g.op("Constant", value_t=torch.tensor(n_fft, dtype=torch.int64))
    out = g.op("STFT", sig, step, window, length, onesided_i=1)
    return g.op("Transpose", out, perm_i=[0, 2, 1, 3])


def load_exported():
    _, Net, Exported = build_modules()
    net = Net()
    ck = torch.load(os.path.join(HERE, "checkpoint", "model.pt"))
    net.load_state_dict(ck["net"])
    model = Exported(net)
    if os.path.exists(CALIB):
        cal = json.load(open(CALIB))
        model.scale.copy_(torch.tensor(cal["scale"], dtype=torch.float32).view(1, 9, 1))
        model.bias.copy_(torch.tensor(cal["bias"], dtype=torch.float32).view(1, 9, 1))
    model.eval()
    return model, ck


def export(model, path):
    register_custom_op_symbolic("aten::stft", stft_symbolic, 17)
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
    for v in list(m.graph.input) + list(m.graph.output):
        print(v.name, [d.dim_param or d.dim_value for d in v.type.tensor_type.shape.dim])


if __name__ == "__main__":
    main()
