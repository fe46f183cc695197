"""Shared fixtures: the C++ entries of this build's library, called through
ctypes by the C names of the tests' shim, as the reference the Python package
must equal."""

import ctypes
import os
from pathlib import Path

import numpy as np
import pytest


_KINDS = {np.dtype(np.uint8): 0, np.dtype(np.uint16): 1, np.dtype(np.float32): 2}


class Library:
    """``srg::grow`` (with its options) and the masked ``segment_labels`` with raw
    labels, -1 unreached or outside, -2 boundary, through the test shim's C
    names; a C++ exception comes back as a RuntimeError."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        self.lib.srg_test_grow.restype = ctypes.c_int
        self.lib.srg_test_grow.argtypes = [ctypes.c_int, ctypes.c_void_p] + [ctypes.c_int] * 4 + \
            [ctypes.c_void_p] * 3 + [ctypes.c_int] * 2 + [ctypes.c_char_p, ctypes.c_size_t]
        self.lib.srg_test_segment_labels.restype = ctypes.c_int
        self.lib.srg_test_segment_labels.argtypes = [ctypes.c_void_p] * 4 + [ctypes.c_int] * 4 + \
            [ctypes.c_char_p, ctypes.c_size_t]

    @staticmethod
    def _planes(array, count):
        flat = np.ascontiguousarray(array).reshape(count, -1)
        return flat, (ctypes.c_void_p * count)(*[row.ctypes.data for row in flat])

    @staticmethod
    def _check(status, error):
        if status:
            raise RuntimeError(error.value.decode())

    def grow(self, values, markers, mask=None, connectivity=26, boundaries=False):
        """values (Z, C, Y, X); markers and mask (Z, Y, X)."""
        depth, channels, height, width = values.shape
        v, vp = self._planes(values, depth * channels)
        m, mp = self._planes(markers.astype(np.int32), depth)
        labels = np.empty((depth, height, width), np.int32)
        lp = (ctypes.c_void_p * depth)(*[labels[z].ctypes.data for z in range(depth)])
        kp = None
        if mask is not None:
            k, kp = self._planes((mask != 0).astype(np.uint8), depth)
        error = ctypes.create_string_buffer(512)
        self._check(self.lib.srg_test_grow(_KINDS[v.dtype], ctypes.cast(vp, ctypes.c_void_p), width, height, depth,
                                           channels, ctypes.cast(mp, ctypes.c_void_p),
                                           None if kp is None else ctypes.cast(kp, ctypes.c_void_p),
                                           ctypes.cast(lp, ctypes.c_void_p), connectivity, int(boundaries), error,
                                           len(error)), error)
        return labels

    def segment_labels(self, rgb, markers, mask=None, mode=0, boundaries=False):
        height, width = markers.shape
        rgb = np.ascontiguousarray(rgb, dtype=np.uint8)
        markers = np.ascontiguousarray(markers, dtype=np.uint8)
        mask = None if mask is None else np.ascontiguousarray(mask != 0, dtype=np.uint8)
        labels = np.empty((height, width), np.int32)
        error = ctypes.create_string_buffer(512)
        self._check(self.lib.srg_test_segment_labels(rgb.ctypes.data, markers.ctypes.data,
                                                     None if mask is None else mask.ctypes.data, labels.ctypes.data,
                                                     width, height, mode, int(boundaries), error, len(error)), error)
        return labels


def _shim_path():
    if os.environ.get("SRG_TEST_SHIM"):
        return Path(os.environ["SRG_TEST_SHIM"])
    return Path(__file__).resolve().parents[2] / "build" / "release" / "tests" / "libsrg_test_shim.so"


@pytest.fixture(scope="session")
def cpp():
    path = _shim_path()
    if not path.exists():
        # Never a quiet skip: without the reference these tests check nothing.
        pytest.fail(f"no C++ test shim at {path} to compare with: build the tests (cmake --build build/release) or "
                    f"set SRG_TEST_SHIM")
    return Library(path)


@pytest.fixture(scope="session")
def samples():
    return Path(os.environ.get("SRG_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))
