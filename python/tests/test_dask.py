"""srgsegment.dask on a LocalCluster of two worker processes, and on a scheduler
and a worker started as commands: frames equal to a loop of srgsegment.grow,
files that survive a killed worker, reruns that do only what is missing."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import srgsegment

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")
tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")
import dask.array as da  # noqa: E402

import srgsegment.dask as sd  # noqa: E402


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                       host="127.0.0.1", local_directory=str(tmp_path_factory.mktemp("workers")))
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def stack(rng, frames, spatial, dtype=np.uint16, seeds=6):
    image = rng.integers(0, 3000, frames + spatial).astype(dtype)
    for axis in range(len(frames), image.ndim):  # smooth a little: regions, not noise
        image = ((image.astype(np.float64) + np.roll(image, 1, axis) + np.roll(image, -1, axis)) / 3).astype(dtype)
    markers = np.zeros(image.shape, np.int32)
    for index in np.ndindex(*frames):
        flat = rng.choice(int(np.prod(spatial)), seeds, replace=False)
        markers[index].flat[flat] = np.arange(1, seeds + 1)
    return image, markers


def loop(image, markers, frames, **keywords):
    out = np.empty(markers.shape, np.int32)
    for index in np.ndindex(*markers.shape[:frames]):
        out[index] = srgsegment.grow(image[index], markers[index], **keywords)
    return out


@pytest.mark.parametrize("spatial, chunks", [((40, 36), (3, 20, 36)), ((6, 18, 20), (5, 6, 9, 20))])
def test_frames_equal_a_loop(client, spatial, chunks):
    rng = np.random.default_rng(len(spatial))
    image, markers = stack(rng, (16,), spatial)
    lazy = sd.grow(da.from_array(image, chunks=chunks), markers, boundaries=True)
    assert lazy.dtype == np.int32 and lazy.shape == markers.shape
    assert all(len(c) == 1 for c in lazy.chunks[1:])  # whole frames in every block
    np.testing.assert_array_equal(lazy.compute(), loop(image, markers, 1, boundaries=True))


def test_two_frame_axes_channels_and_one_mask_for_all(client):
    rng = np.random.default_rng(3)
    image, markers = stack(rng, (2, 3), (24, 26), np.float32)
    channels = np.stack([image, image[..., ::-1]], axis=2)  # (T, P, C, Y, X)
    mask = np.zeros((24, 26), bool)
    mask[2:-2, 3:-3] = True
    lazy = sd.grow(da.from_array(channels, chunks=(1, 2, 1, 12, 26)), da.from_array(markers), frame_axes=2,
                   channel_axis=2, mask=mask, connectivity=4)
    want = np.empty(markers.shape, np.int32)
    for index in np.ndindex(2, 3):
        want[index] = srgsegment.grow(channels[index], markers[index], channel_axis=0, mask=mask, connectivity=4)
    np.testing.assert_array_equal(lazy.compute(), want)


def test_zarr_input_and_arguments_refused_before_compute(client, tmp_path):
    rng = np.random.default_rng(4)
    image, markers = stack(rng, (4,), (20, 20))
    source = zarr.open(str(tmp_path / "in.zarr"), mode="w", shape=image.shape, chunks=(1, 10, 10), dtype=image.dtype)
    source[:] = image
    np.testing.assert_array_equal(sd.grow(source, markers).compute(), loop(image, markers, 1))
    for keywords, error in [(dict(connectivity=6), ValueError), (dict(frame_axes=2), ValueError),
                            (dict(channel_axis=0), ValueError), (dict(frame_axes="1"), TypeError),
                            (dict(boundaries=None), TypeError), (dict(mask=np.ones((3, 20, 20))), ValueError)]:
        with pytest.raises(error):
            sd.grow(source, markers, **keywords)
    with pytest.raises(ValueError, match="markers"):
        sd.grow(source, markers[:, :10])


def write_pairs(folder, count, rng, size=(384, 384)):
    pairs = []
    for k in range(count):
        image, markers = stack(rng, (), size, np.uint16, seeds=40)
        if k % 4 == 3:  # volumes among the images: multi-page TIFF
            image, markers = stack(rng, (5,), size[:1] + (size[1] // 2,), np.uint16, seeds=40)
            tifffile.imwrite(folder / f"vol{k}.tif", image)
            tifffile.imwrite(folder / f"vol{k}.markers.tif", markers.astype(np.uint16))
            pairs.append((folder / f"vol{k}.tif", folder / f"vol{k}.markers.tif"))
        else:
            Image.fromarray(image).save(folder / f"img{k}.png")
            Image.fromarray(markers.astype(np.uint8)).save(folder / f"img{k}.markers.png")
            pairs.append((folder / f"img{k}.png", folder / f"img{k}.markers.png"))
    return pairs


def expected_file(pair):
    image = tifffile.imread(pair[0]) if str(pair[0]).endswith(".tif") else np.asarray(Image.open(pair[0]))
    markers = tifffile.imread(pair[1]) if str(pair[1]).endswith(".tif") else np.asarray(Image.open(pair[1]))
    return srgsegment.grow(image, markers)


def outputs(out):
    return {p.name: (p.stat().st_ino, p.stat().st_mtime_ns) for p in out.iterdir()}


def test_files_survive_a_killed_worker_and_a_rerun_writes_nothing(client, tmp_path):
    rng = np.random.default_rng(5)
    inputs = tmp_path / "in"
    inputs.mkdir()
    pairs = write_pairs(inputs, 24, rng, size=(768, 768))
    out = tmp_path / "out"
    pids = list(client.run(os.getpid).values())
    result = {}
    run = threading.Thread(target=lambda: result.setdefault("failures", sd.grow_files(pairs, out, client=client)))
    run.start()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and len(list(out.glob("*.labels.tif"))) < 3:
        time.sleep(0.02)
    done_before_kill = len(list(out.glob("*.labels.tif")))
    os.kill(pids[0], signal.SIGKILL)
    run.join(timeout=300)
    assert not run.is_alive()
    assert result["failures"] == []
    assert 0 < done_before_kill < len(pairs)
    names = sorted(p.name for p in out.iterdir())
    assert names == sorted(f"{Path(p[0]).stem}.labels.tif" for p in pairs)  # no temporaries
    for pair in pairs:
        labels = tifffile.imread(out / f"{Path(pair[0]).stem}.labels.tif")
        assert labels.dtype == np.uint16
        np.testing.assert_array_equal(labels, expected_file(pair))
    before = outputs(out)
    assert sd.grow_files(pairs, out, client=client) == []
    assert outputs(out) == before


def test_bad_pairs_are_reported_and_the_others_written(tmp_path):
    """Broken, colour, mis-sized and negative markers beside good pairs, a
    uint32 output and a float volume with its mask."""
    rng = np.random.default_rng(6)
    pairs = write_pairs(tmp_path, 3, rng, size=(30, 40))
    Image.fromarray(np.zeros((30, 40, 3), np.uint8)).save(tmp_path / "colour.markers.png")
    Image.fromarray(np.zeros((31, 40), np.uint8)).save(tmp_path / "small.markers.png")
    negative = tmp_path / "negative.markers.tif"
    tifffile.imwrite(negative, np.full((30, 40), -3, np.int16))
    big = tmp_path / "big.markers.tif"
    tifffile.imwrite(big, np.full((30, 40), 70000, np.uint32))
    (tmp_path / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\nnot really")
    first = pairs[0][0]
    bad = [(tmp_path / "broken.png", pairs[0][1]), (tmp_path / "a.png", tmp_path / "colour.markers.png"),
           (tmp_path / "b.png", tmp_path / "small.markers.png"), (tmp_path / "c.png", negative)]
    for name in ("a", "b", "c", "d"):
        (tmp_path / f"{name}.png").write_bytes(Path(first).read_bytes())
    # A float volume with a mask: a triple.
    volume, seeds = stack(rng, (2,), (30, 40), np.float32)
    mask = np.zeros(volume.shape, np.uint8)
    mask[:, 3:-3, 4:-4] = 255
    tifffile.imwrite(tmp_path / "float.tif", volume)
    tifffile.imwrite(tmp_path / "float.markers.tif", seeds.astype(np.uint8))
    tifffile.imwrite(tmp_path / "float.mask.tif", mask)
    triple = (tmp_path / "float.tif", tmp_path / "float.markers.tif", tmp_path / "float.mask.tif")
    out = tmp_path / "out"
    failures = sd.grow_files(pairs + bad + [(tmp_path / "d.png", big), triple], out)
    reported = {Path(pair[0]).name: message for pair, message in failures}
    assert set(reported) == {"broken.png", "a.png", "b.png", "c.png"}, failures
    assert "colour" in reported["a.png"] and "40 x 31" in reported["b.png"] and "negative" in reported["c.png"]
    assert all("\n" not in m for m in reported.values())
    assert tifffile.imread(out / "d.labels.tif").dtype == np.uint32
    with tifffile.TiffFile(out / "float.labels.tif") as written:
        assert len(written.pages) == 2
    np.testing.assert_array_equal(tifffile.imread(out / "float.labels.tif"),
                                  srgsegment.grow(volume, seeds, mask=mask))
    assert sorted(p.name for p in out.iterdir()) == sorted(
        [f"{Path(p[0]).stem}.labels.tif" for p in pairs] + ["d.labels.tif", "float.labels.tif"])


def chunk_files(store):
    return {p.name: (p.stat().st_ino, p.stat().st_mtime_ns) for p in store.iterdir() if not p.name.startswith(".")}


def test_zarr_rerun_computes_only_missing_frames(client, tmp_path):
    rng = np.random.default_rng(7)
    image, markers = stack(rng, (16,), (6, 20, 22))
    want = loop(image, markers, 1)
    store = tmp_path / "labels.zarr"
    broken = markers.copy()
    broken[9:, 0, 0, 0] = -1  # frames 9 to 15 fail: the run stops midway
    with pytest.raises(ValueError, match="negative"):
        sd.grow_to_zarr(image, broken, store)
    assert all(int(name.split(".")[0]) < 9 for name in chunk_files(store))
    sd.grow_to_zarr(image, markers, store)
    assert len(chunk_files(store)) == 16
    # As after a crash: five frames lost. The rerun gets markers that fail on
    # every other frame, so it succeeds only by leaving the finished frames alone.
    lost = [2, 5, 11, 12, 15]
    for frame in lost:
        (store / f"{frame}.0.0.0").unlink()
    kept = chunk_files(store)
    poisoned = markers.copy()
    poisoned[[f for f in range(16) if f not in lost], 0, 0, 0] = -1
    result = sd.grow_to_zarr(image, poisoned, store)
    after = chunk_files(store)
    assert len(after) == 16 and {name: after[name] for name in kept} == kept
    np.testing.assert_array_equal(result[:], want)
    np.testing.assert_array_equal(zarr.open(str(store), mode="r")[:], want)


def test_scheduler_and_worker_started_as_commands(tmp_path):
    bin_dir = Path(sys.executable).resolve().parent
    scheduler_cmd = [str(bin_dir / "dask-scheduler")] if (bin_dir / "dask-scheduler").exists() else ["dask-scheduler"]
    worker_cmd = [str(bin_dir / "dask-worker")] if (bin_dir / "dask-worker").exists() else ["dask-worker"]
    info = tmp_path / "scheduler.json"
    logs = open(tmp_path / "cluster.log", "w")
    scheduler = subprocess.Popen(scheduler_cmd + ["--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                                  "--scheduler-file", str(info)], stdout=logs, stderr=logs)
    worker = None
    try:
        deadline = time.monotonic() + 60
        while not info.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        address = json.loads(info.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        worker = subprocess.Popen(worker_cmd + [address, "--nthreads", "2", "--nworkers", "1", "--no-dashboard",
                                                "--local-directory", str(tmp_path)], stdout=logs, stderr=logs)
        with distributed.Client(address, timeout=60) as c:
            c.wait_for_workers(1, timeout=60)
            rng = np.random.default_rng(8)
            image, markers = stack(rng, (4,), (5, 16, 18))
            np.testing.assert_array_equal(sd.grow(image, markers, connectivity=6).compute(),
                                          loop(image, markers, 1, connectivity=6))
    finally:
        for process in (worker, scheduler):
            if process is not None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
        logs.close()
