"""Run an ONNX model through the same ONNX Runtime library the plug-in binds (its C API v13 via
ctypes): used to check the export against torch and to time inference on one thread."""
import ctypes as C
import os

import numpy as np

LIB = os.environ.get("ZANTIC_ORT_LIBRARY", os.path.join(
    os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "zantic-drums/onnxruntime/lib/libonnxruntime.so.1"))

_P = C.c_void_p


class OrtApiBase(C.Structure):
    _fields_ = [("GetApi", C.CFUNCTYPE(_P, C.c_uint32)), ("GetVersionString", C.CFUNCTYPE(C.c_char_p))]


class Runtime:
    def __init__(self, threads=1):
        os.environ["ORT_DISABLE_TELEMETRY"] = "1"
        lib = C.CDLL(LIB, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        lib.OrtGetApiBase.restype = C.POINTER(OrtApiBase)
        base = lib.OrtGetApiBase().contents
        self.table = C.cast(base.GetApi(13), C.POINTER(_P * 225)).contents
        self.env = _P()
        self._call(3, [C.c_int, C.c_char_p, C.POINTER(_P)], 2, b"training", C.byref(self.env))
        self._call(6, [_P], self.env)
        self.threads = threads

    def _fn(self, slot, args, res=_P):
        return C.CFUNCTYPE(res, *args)(self.table[slot])

    def _call(self, slot, args, *vals):
        st = self._fn(slot, args)(*vals)
        if st:
            msg = self._fn(2, [_P], C.c_char_p)(st)
            raise RuntimeError(msg.decode())

    def session(self, path):
        opts = _P()
        self._call(10, [C.POINTER(_P)], C.byref(opts))
        self._call(24, [_P, C.c_int], opts, self.threads)
        self._call(25, [_P, C.c_int], opts, 1)  # inter-op threads
        self._call(23, [_P, C.c_int], opts, 2)
        sess = _P()
        self._call(7, [_P, C.c_char_p, _P, C.POINTER(_P)], self.env, path.encode(), opts, C.byref(sess))
        return sess

    def run(self, sess, audio):
        audio = np.ascontiguousarray(audio, dtype=np.float32)
        mem = _P()
        self._call(69, [C.c_int, C.c_int, C.POINTER(_P)], 1, 0, C.byref(mem))  # device allocator, default
        shape = (C.c_int64 * 1)(len(audio))
        val = _P()
        self._call(49, [_P, _P, C.c_size_t, _P, C.c_size_t, C.c_int, C.POINTER(_P)], mem,
                   audio.ctypes.data_as(_P), audio.nbytes, shape, 1, 1, C.byref(val))
        ins = (C.c_char_p * 1)(b"audio")
        outs = (C.c_char_p * 2)(b"onset", b"velocity")
        invals = (_P * 1)(val)
        outvals = (_P * 2)()
        self._call(9, [_P, _P, _P, _P, C.c_size_t, _P, C.c_size_t, _P], sess, None, ins, invals, 1, outs, 2, outvals)
        res = []
        for v in outvals:
            info = _P()
            self._call(65, [_P, C.POINTER(_P)], v, C.byref(info))
            nd = C.c_size_t()
            self._call(61, [_P, C.POINTER(C.c_size_t)], info, C.byref(nd))
            dims = (C.c_int64 * nd.value)()
            self._call(62, [_P, _P, C.c_size_t], info, dims, nd.value)
            self._fn(99, [_P], None)(info)
            data = _P()
            self._call(51, [_P, C.POINTER(_P)], v, C.byref(data))
            n = int(np.prod(list(dims)))
            arr = np.ctypeslib.as_array(C.cast(data, C.POINTER(C.c_float)), shape=(n,)).copy().reshape(list(dims))
            self._fn(96, [_P], None)(v)
            res.append(arr)
        self._fn(96, [_P], None)(val)
        self._fn(100, [_P], None)(mem) if False else None
        return res
