"""Throughput of srgsegment.dask on a LocalCluster, in one run: 64 frames of
2048 x 2048 uint16 with 500 seeds each, read from a zarr store on local disk and
written to another by grow_to_zarr, with 1, 2, 4 and 8 worker processes of one
thread; then the overhead of one frame through Dask (submit to result, the frame
already in the worker's memory) against srgsegment.grow on it in that worker.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/bench_dask.py [--frames 64] [--workers 1 2 4 8]
"""

import argparse
import os
import shutil
import tempfile
import time
from pathlib import Path

import dask.array as da
import distributed
import numpy as np
import zarr

import srgsegment
import srgsegment.dask
from bench_python import grey16, original


def make_store(folder, frames, size, seeds):
    """Frames of the sample photo's grey, scaled and shifted frame by frame."""
    grey = grey16(original()[0])
    rows, cols = np.arange(size) * grey.shape[0] // size, np.arange(size) * grey.shape[1] // size
    base = grey[rows][:, cols]
    image = zarr.open(str(folder / "image.zarr"), mode="w", shape=(frames, size, size), chunks=(1, size, size),
                      dtype=np.uint16)
    markers = zarr.open(str(folder / "markers.zarr"), mode="w", shape=(frames, size, size), chunks=(1, size, size),
                        dtype=np.uint16)
    rng = np.random.default_rng(1)
    for t in range(frames):
        image[t] = np.roll(base, (t % 16, t // 16), axis=(0, 1))
        frame = np.zeros((size, size), np.uint16)
        frame.flat[rng.choice(size * size, seeds, replace=False)] = np.arange(1, seeds + 1)
        markers[t] = frame
    return image, markers


# Every server on loopback, on ports the system picks.
LOOPBACK = dict(host="127.0.0.1", dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0")


def frame_in_worker(image, markers):
    """srgsegment.grow on one frame in this process: seconds."""
    start = time.perf_counter()
    srgsegment.grow(image, markers)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--frames", type=int, default=64)
    parser.add_argument("--size", type=int, default=2048)
    parser.add_argument("--seeds", type=int, default=500)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    args = parser.parse_args()
    folder = Path(tempfile.mkdtemp(prefix="srg-bench-dask-", dir=os.environ.get("TMPDIR")))
    cores = len(os.sched_getaffinity(0))
    try:
        image, markers = make_store(folder, args.frames, args.size, args.seeds)
        print(f"{args.frames} frames of {args.size} x {args.size} uint16, {args.seeds} seeds each, zarr in {folder}; "
              f"{cores} cores available")
        base = None
        for workers in args.workers:
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          **LOOPBACK,
                                          local_directory=str(folder)) as cluster, distributed.Client(cluster):
                out = folder / f"labels-{workers}.zarr"
                start = time.perf_counter()
                srgsegment.dask.grow_to_zarr(da.from_zarr(image), da.from_zarr(markers), str(out))
                seconds = time.perf_counter() - start
                rate = args.frames / seconds
                base = base or rate / workers
                print(f"{workers} worker(s): {seconds:.1f} s, {rate:.2f} frames/s, "
                      f"{rate / (base * workers):.2f} of linear")
                shutil.rmtree(out)
        # Try one frame, then run them all on the same client: what a user does.
        for workers in [w for w in args.workers if w > 1][-1:]:
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, **LOOPBACK,
                                          local_directory=str(folder)) as cluster, distributed.Client(cluster):
                frames, seeds = da.from_zarr(image), da.from_zarr(markers)
                srgsegment.dask.grow_to_zarr(frames[:1], seeds[:1], str(folder / "first.zarr"))
                start = time.perf_counter()
                srgsegment.dask.grow_to_zarr(frames, seeds, str(folder / "all.zarr"))
                seconds = time.perf_counter() - start
                print(f"{workers} worker(s), one frame first, then all on the same client: {seconds:.1f} s, "
                      f"{args.frames / seconds:.2f} frames/s")
                shutil.rmtree(folder / "first.zarr")
                shutil.rmtree(folder / "all.zarr")
        with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, **LOOPBACK,
                                      local_directory=str(folder)) as cluster, \
                distributed.Client(cluster) as client:
            frame, seeds = client.scatter([image[0], markers[0]])
            client.submit(srgsegment.grow, frame, seeds, pure=False).result()  # warm: imports, first pages
            through, direct = [], []
            for _ in range(5):
                start = time.perf_counter()
                client.submit(srgsegment.grow, frame, seeds, pure=False).result()
                through.append(time.perf_counter() - start)
                direct.append(client.submit(frame_in_worker, frame, seeds, pure=False).result())
            t, d = min(through), min(direct)
            print(f"one frame: {t * 1e3:.0f} ms through Dask (submit to result), {d * 1e3:.0f} ms of growth in the "
                  f"worker: overhead {(t - d) / d:.1%} of the growth time")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
