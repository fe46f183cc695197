"""Cost of the Python door, in one run: srgsegment against the C++ entries of the
shared library (called through ctypes on the same arrays, runs interleaved),
peak memory above the caller's arrays, two threads against one, and
scikit-image's watershed on the same inputs.

    /usr/bin/python3 bench/bench_python.py [--library build/release/libsrgsegment.so] [--repeat 3]

srgsegment is imported from PYTHONPATH (build/release/python after the CMake
build, or an installed package).
"""

import argparse
import ctypes
import json
import os
import resource
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from conftest import Extent, Library  # noqa: E402  (the tests' ctypes binding)

import srgsegment  # noqa: E402

GROW_U16 = "_ZN3srg4growEPKPKtNS_6ExtentEPKPKiPKPiib"


def original():
    from PIL import Image
    rgb = np.asarray(Image.open(ROOT / "samples" / "coffee.png").convert("RGB"))
    markers = np.asarray(Image.open(ROOT / "samples" / "coffee-markers.png").convert("L"))
    return rgb, markers


def grey16(rgb):
    """An RGB photo's grey, (r + g + b) / 3, scaled to 16 bits."""
    return (rgb.astype(np.uint32).sum(axis=2) // 3 * 257).astype(np.uint16)


def photo(scale_to=16e6):
    """The sample photo and its strokes, scaled (nearest) to about 16 MP."""
    rgb, markers = original()
    k = int(round((scale_to / markers.size) ** 0.5))
    rows, cols = np.arange(markers.shape[0] * k) // k, np.arange(markers.shape[1] * k) // k
    return np.ascontiguousarray(rgb[rows][:, cols]), np.ascontiguousarray(markers[rows][:, cols])


def volume():
    """512 x 512 x 256 uint16: the photo's grey at 512 x 512, shifted by (z mod 16,
    z / 16) per plane; 1,000 single-voxel seeds."""
    rgb = original()[0]
    h, w = rgb.shape[:2]
    grey = grey16(rgb)
    base = grey[np.arange(512) * h // 512][:, np.arange(512) * w // 512]
    planes = np.empty((256, 512, 512), np.uint16)
    for z in range(256):
        dx, dy = z % 16, z // 16
        planes[z] = base[np.maximum(np.arange(512) - dy, 0)][:, np.maximum(np.arange(512) - dx, 0)]
    markers = np.zeros(planes.shape, np.int32)
    rng = np.random.default_rng(2)
    at = rng.choice(planes.size, 1000, replace=False)
    markers.flat[at] = np.arange(1, 1001)
    return planes, markers


def cpp_grow_u16(lib, values, markers, labels, connectivity):
    d, h, w = values.shape
    fn = getattr(lib, GROW_U16)
    fn.restype = None
    fn.argtypes = [ctypes.c_void_p, Extent, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_bool]
    vp = (ctypes.c_void_p * d)(*[values[z].ctypes.data for z in range(d)])
    mp = (ctypes.c_void_p * d)(*[markers[z].ctypes.data for z in range(d)])
    lp = (ctypes.c_void_p * d)(*[labels[z].ctypes.data for z in range(d)])
    fn(ctypes.cast(vp, ctypes.c_void_p), Extent(w, h, d, 1), ctypes.cast(mp, ctypes.c_void_p),
       ctypes.cast(lp, ctypes.c_void_p), connectivity, False)


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def interleaved(a, b, repeat):
    """Best times of a and b, run by turns so that both see the same machine."""
    ta, tb = [], []
    for _ in range(repeat):
        ta.append(best(a, 1))
        tb.append(best(b, 1))
    return min(ta), min(tb)


def both_at_once(one):
    """one(0) and one(1) on two threads."""
    threads = [threading.Thread(target=one, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


PEAK_CHILD = r"""
import ctypes, json, resource, sys
import numpy as np
sys.path[:0] = sys.argv[3:]
from bench_python import cpp_grow_u16, volume
import srgsegment
values, markers = volume()
out = np.zeros(markers.shape, np.int32)
lib = ctypes.CDLL(sys.argv[2])
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
rss = lambda: int(open("/proc/self/statm").read().split()[1]) * 4096
# The peak so far was set while the volume was made: reset it to the current size.
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = rss()
if sys.argv[1] == "python":
    srgsegment.grow(values, markers, out=out, connectivity=6)
else:
    cpp_grow_u16(lib, values, markers, out, 6)
peak = hwm()
print(json.dumps({"above": peak - before, "voxels": int(values.size)}))
"""


def peak_above_arrays(entry, library):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", PEAK_CHILD, entry, str(library), str(ROOT / "bench")] + sys.path,
                         capture_output=True, text=True, env=env, check=True)
    figures = json.loads(run.stdout)
    return figures["above"] / figures["voxels"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", default=str(ROOT / "build" / "release" / "libsrgsegment.so"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-watershed", action="store_true", help="leave out scikit-image's watershed")
    args = parser.parse_args()
    ref = Library(args.library)
    print(f"srgsegment {srgsegment.__version__} from {Path(srgsegment.__file__).parent}")

    rgb, strokes = photo()
    py_t, cpp_t = interleaved(lambda: srgsegment.segment(rgb, strokes), lambda: ref.segment_labels(rgb, strokes),
                              args.repeat)
    mp = strokes.size / 1e6
    print(f"photo {strokes.shape[1]} x {strokes.shape[0]} ({mp:.1f} MP), L*u*v*: segment {py_t:.3f} s, "
          f"segment_labels {cpp_t:.3f} s, Python / C++ = {py_t / cpp_t:.3f}")

    values, markers = volume()
    out = np.empty(markers.shape, np.int32)
    for connectivity in (6, 26):
        py_t, cpp_t = interleaved(
            lambda: srgsegment.grow(values, markers, out=out, connectivity=connectivity),
            lambda: cpp_grow_u16(ref.lib, values, markers, out, connectivity), args.repeat)
        print(f"volume 512 x 512 x 256 uint16, {connectivity}-connected: grow {py_t:.3f} s, srg::grow {cpp_t:.3f} s, "
              f"Python / C++ = {py_t / cpp_t:.3f} ({py_t / values.size * 1e9:.1f} ns/voxel)")

    py_peak = peak_above_arrays("python", args.library)
    cpp_peak = peak_above_arrays("c++", args.library)
    print(f"peak memory above the caller's arrays (uint16 volume, int32 markers, out given, 6-connected): "
          f"Python {py_peak:.2f} B/voxel, C++ {cpp_peak:.2f} B/voxel, difference {py_peak - cpp_peak:+.2f}")

    grey = grey16(rgb)
    images = [grey, np.ascontiguousarray(grey[::-1])]
    seeds = [strokes.astype(np.int32), np.ascontiguousarray(strokes[::-1]).astype(np.int32)]
    outs = [np.empty(s.shape, np.int32) for s in seeds]

    def python_entry(k):
        srgsegment.grow(images[k], seeds[k], out=outs[k])

    # The same with the C++ entry (ctypes releases the GIL too): what the machine gives two growths.
    def cpp_entry(k):
        cpp_grow_u16(ref.lib, images[k][np.newaxis], seeds[k][np.newaxis], outs[k][np.newaxis], 8)

    for label, one in (("srgsegment.grow", python_entry), ("srg::grow", cpp_entry)):
        serial_t, parallel_t = interleaved(lambda: [one(k) for k in range(2)], lambda: both_at_once(one),
                                           args.repeat)
        print(f"two 16 MP uint16 images, {label}: one thread {serial_t:.3f} s, two threads {parallel_t:.3f} s, "
              f"throughput x {serial_t / parallel_t:.2f} (cores available: {len(os.sched_getaffinity(0))})")

    if not args.no_watershed:
        from skimage.segmentation import watershed
        for name, image, marks, conn, ours in (
                ("photo grey 16 MP", grey, seeds[0], 2, lambda: srgsegment.grow(grey, seeds[0], out=outs[0])),
                ("volume", values, markers, 3, lambda: srgsegment.grow(values, markers, out=out))):
            ws = best(lambda: watershed(image, marks, connectivity=conn), 1)
            own = best(ours, 1)
            print(f"{name}, full connectivity: watershed {ws:.3f} s, grow {own:.3f} s, watershed / grow = "
                  f"{ws / own:.2f}")
    print(f"max RSS of this run {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
