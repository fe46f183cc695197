"""Shared fixtures: the C++ entries of this build's shared library, called
through ctypes, as the reference the Python package must equal."""

import ctypes
import os
from pathlib import Path

import numpy as np
import pytest


class Extent(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("depth", ctypes.c_int),
                ("channels", ctypes.c_int)]


_GROW = {
    np.dtype(np.uint8): "_ZN3srg4growEPKPKhNS_6ExtentEPKPKiS3_PKPiib",
    np.dtype(np.uint16): "_ZN3srg4growEPKPKtNS_6ExtentEPKPKiPKPKhPKPiib",
    np.dtype(np.float32): "_ZN3srg4growEPKPKfNS_6ExtentEPKPKiPKPKhPKPiib",
}
_SEGMENT_LABELS = "_Z14segment_labelsPKhS0_S0_Piiiib"


class Library:
    """``srg::grow`` (masked) and ``segment_labels`` (masked) with raw labels: -1
    unreached or outside, -2 boundary. Inputs must be valid: a C++ exception
    would end the process."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))

    @staticmethod
    def _planes(array, count):
        flat = np.ascontiguousarray(array).reshape(count, -1)
        return flat, (ctypes.c_void_p * count)(*[row.ctypes.data for row in flat])

    def grow(self, values, markers, mask=None, connectivity=26, boundaries=False):
        """values (Z, C, Y, X); markers and mask (Z, Y, X)."""
        depth, channels, height, width = values.shape
        v, vp = self._planes(values, depth * channels)
        m, mp = self._planes(markers.astype(np.int32), depth)
        labels = np.empty((depth, height, width), np.int32)
        lp = (ctypes.c_void_p * depth)(*[labels[z].ctypes.data for z in range(depth)])
        if mask is not None:
            k, kp = self._planes((mask != 0).astype(np.uint8), depth)
        else:
            kp = None
        fn = getattr(self.lib, _GROW[v.dtype])
        fn.restype = None
        fn.argtypes = [ctypes.c_void_p, Extent, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                       ctypes.c_bool]
        fn(ctypes.cast(vp, ctypes.c_void_p), Extent(width, height, depth, channels), ctypes.cast(mp, ctypes.c_void_p),
           None if kp is None else ctypes.cast(kp, ctypes.c_void_p), ctypes.cast(lp, ctypes.c_void_p), connectivity,
           boundaries)
        return labels

    def segment_labels(self, rgb, markers, mask=None, mode=0, boundaries=False):
        height, width = markers.shape
        rgb = np.ascontiguousarray(rgb, dtype=np.uint8)
        markers = np.ascontiguousarray(markers, dtype=np.uint8)
        mask = None if mask is None else np.ascontiguousarray(mask != 0, dtype=np.uint8)
        labels = np.empty((height, width), np.int32)
        fn = getattr(self.lib, _SEGMENT_LABELS)
        fn.restype = None
        fn.argtypes = [ctypes.c_void_p] * 4 + [ctypes.c_int] * 3 + [ctypes.c_bool]
        fn(rgb.ctypes.data, markers.ctypes.data, None if mask is None else mask.ctypes.data, labels.ctypes.data,
           width, height, mode, boundaries)
        return labels


def _library_path():
    if os.environ.get("SRG_LIBRARY"):
        return Path(os.environ["SRG_LIBRARY"])
    return Path(__file__).resolve().parents[2] / "build" / "release" / "libsrgsegment.so"


@pytest.fixture(scope="session")
def cpp():
    path = _library_path()
    if not path.exists():
        pytest.skip(f"no C++ library at {path} to compare with (set SRG_LIBRARY)")
    return Library(path)


@pytest.fixture(scope="session")
def samples():
    return Path(os.environ.get("SRG_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))
