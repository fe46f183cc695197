"""srgsegment.dask on a LocalCluster of two worker processes, and on a scheduler
and a worker started as commands: frames equal to a loop of srgsegment.grow,
files that survive a killed worker, reruns that do only what is missing."""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib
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


# Every server of a test cluster on loopback, on ports the system picks: with
# the dashboard off, distributed still starts an HTTP server, by default on
# port 8787 of every interface.
LOOPBACK = dict(host="127.0.0.1", dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0")


def listening(pids):
    """The addresses the processes `pids` listen on."""
    psutil = pytest.importorskip("psutil")
    return {c.laddr.ip for pid in pids for c in psutil.Process(pid).connections(kind="inet")
            if c.status == psutil.CONN_LISTEN}


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, **LOOPBACK,
                                       local_directory=str(tmp_path_factory.mktemp("workers")))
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
    for keywords, error in [(dict(connectivity=3), ValueError), (dict(frame_axes=2), ValueError),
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


def test_every_server_of_the_test_cluster_listens_on_loopback(client):
    pids = [os.getpid()] + list(client.run(os.getpid).values())
    assert listening(pids) <= {"127.0.0.1"}, listening(pids)


def test_scheduler_and_worker_started_as_commands(tmp_path):
    """As the README starts them: the interpreter of the environment the
    package is installed in (the install check runs this test from a venv)."""
    scheduler_cmd = [sys.executable, "-m", "distributed.cli.dask_scheduler"]
    worker_cmd = [sys.executable, "-m", "distributed.cli.dask_worker"]
    info = tmp_path / "scheduler.json"
    logs = open(tmp_path / "cluster.log", "w")
    scheduler = subprocess.Popen(scheduler_cmd + ["--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                                  "--dashboard-address", "127.0.0.1:0", "--scheduler-file",
                                                  str(info)], stdout=logs, stderr=logs)
    worker = None
    try:
        deadline = time.monotonic() + 60
        while not info.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        address = json.loads(info.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        worker = subprocess.Popen(worker_cmd + [address, "--nthreads", "2", "--nworkers", "1", "--no-dashboard",
                                                "--dashboard-address", "127.0.0.1:0", "--host", "127.0.0.1",
                                                "--local-directory", str(tmp_path)], stdout=logs, stderr=logs)
        with distributed.Client(address, timeout=60) as c:
            c.wait_for_workers(1, timeout=60)
            rng = np.random.default_rng(8)
            image, markers = stack(rng, (4,), (5, 16, 18))
            np.testing.assert_array_equal(sd.grow(image, markers, connectivity=6).compute(),
                                          loop(image, markers, 1, connectivity=6))
            workers = list(c.run(os.getpid).values())
            assert listening([scheduler.pid] + workers) <= {"127.0.0.1"}
    finally:
        for process in (worker, scheduler):
            if process is not None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
        logs.close()


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def grey_png(rows, keep_rows=None, end=True):
    """An 8-bit grey PNG of `rows`; its image data may stop cleanly after
    `keep_rows` rows, and its end chunk may be left out."""
    height, width = rows.shape
    raw = b"".join(b"\0" + bytes(row) for row in rows[:keep_rows])
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    data += png_chunk(b"IDAT", zlib.compress(raw))
    return data + (png_chunk(b"IEND", b"") if end else b"")


def test_damaged_and_odd_files_fail_alone(tmp_path):
    """Every broken input is its pair's failure line, written nowhere, while
    the good pairs of the same run are written: nothing blocks, nothing damaged
    is grown, nothing in the way of an output counts as done."""
    rng = np.random.default_rng(11)
    (good,) = write_pairs(tmp_path, 1, rng, size=(24, 20))
    image = (np.asarray(Image.open(good[0])) % 251).astype(np.uint8)
    markers = good[1]
    cases = {}

    def case(name, writer):
        path = tmp_path / name
        writer(path)
        cases[path.stem] = path

    os.mkfifo(tmp_path / "fifo.png")
    cases["fifo"] = tmp_path / "fifo.png"
    case("rows.png", lambda p: p.write_bytes(grey_png(image, keep_rows=image.shape[0] // 2)))
    case("noend.png", lambda p: p.write_bytes(grey_png(image, end=False)))
    case("cut.png", lambda p: p.write_bytes(Path(good[0]).read_bytes()[:60]))
    volume, seeds = stack(rng, (3,), image.shape)
    tifffile.imwrite(tmp_path / "vol.markers.tif", seeds.astype(np.uint16), photometric="minisblack")
    whole = tmp_path / "whole.tif"
    tifffile.imwrite(whole, volume, photometric="minisblack")
    with tifffile.TiffFile(whole) as tif:
        second = tif.pages[1].offset
    case("short.tif", lambda p: p.write_bytes(whole.read_bytes()[:second + 4]))
    case("dataless.tif", lambda p: p.write_bytes(whole.read_bytes()[:whole.stat().st_size - 200]))
    case("garbage.tif", lambda p: p.write_bytes(b"II*\0" + bytes(range(256)) * 4))

    def mixed(path):
        with tifffile.TiffWriter(path) as w:
            w.write(volume[0].astype(np.uint8))
            w.write(volume[1])
            w.write(volume[2])
    case("mixed.tif", mixed)
    case("white.tif", lambda p: tifffile.imwrite(p, volume, photometric="miniswhite"))
    pairs = [good] + [(path, tmp_path / "vol.markers.tif" if path.suffix == ".tif" else markers)
                      for path in cases.values()]
    # Outputs in the way: a folder, and a symlink to the pair's own markers.
    for name, target in (("folder", None), ("link", markers)):
        (tmp_path / f"{name}.png").write_bytes(Path(good[0]).read_bytes())
        pairs.append((tmp_path / f"{name}.png", markers))
    out = tmp_path / "out"
    out.mkdir()
    (out / "folder.labels.tif").mkdir()
    (out / "link.labels.tif").symlink_to(markers)
    before = Path(markers).read_bytes()
    result = {}
    run = threading.Thread(target=lambda: result.setdefault("failures", sd.grow_files(pairs, out)))
    run.start()
    run.join(timeout=120)
    assert not run.is_alive(), "grow_files blocked"
    reported = {Path(pair[0]).stem: message for pair, message in result["failures"]}
    expect = {"fifo": "not a regular file", "rows": "ends before its last row", "noend": "no end chunk",
              "cut": "damaged PNG", "short": "damaged TIFF", "dataless": "past the end", "garbage": "garbage",
              "mixed": "different sample types", "white": "white-is-zero", "folder": "a folder is in the way",
              "link": "a symbolic link is in the way"}
    assert set(reported) == set(expect), result["failures"]
    for name, words in expect.items():
        assert words in reported[name] or name == "garbage", (name, reported[name])
        assert "\n" not in reported[name]
    assert sorted(p.name for p in out.iterdir()) == ["folder.labels.tif", "img0.labels.tif", "link.labels.tif"]
    assert Path(markers).read_bytes() == before
    np.testing.assert_array_equal(tifffile.imread(out / "img0.labels.tif"), expected_file(good))


def test_files_read_as_the_tool_reads_them(tmp_path):
    """LZW volumes without imagecodecs, palette PNG markers (the tool's label
    pictures) as group numbers, float mask pages, a largest group of 65535 in
    uint16, and temporaries matched by their exact names."""
    rng = np.random.default_rng(12)
    volume, seeds = stack(rng, (3,), (26, 22), np.uint16)
    pages = [Image.fromarray(plane) for plane in volume]
    pages[0].save(tmp_path / "lzw.tif", compression="tiff_lzw", save_all=True, append_images=pages[1:])
    tifffile.imwrite(tmp_path / "lzw.markers.tif", seeds.astype(np.uint16), photometric="minisblack")
    mask = np.zeros(volume.shape, np.float32)
    mask[:, 2:-2, 3:-3] = 0.5
    tifffile.imwrite(tmp_path / "lzw.mask.tif", mask, photometric="minisblack")
    photo = volume[0].astype(np.uint8)
    palette = Image.fromarray((seeds[0] % 7).astype(np.uint8), mode="P")
    palette.putpalette([v for k in range(256) for v in (k * 37 % 256, k * 91 % 256, k * 13 % 256)])
    Image.fromarray(photo).save(tmp_path / "pal[1]*.png")
    palette.save(tmp_path / "pal.markers.png")
    top = seeds[1].copy()
    top[top == 3] = 65535
    tifffile.imwrite(tmp_path / "top.tif", volume[1])
    tifffile.imwrite(tmp_path / "top.markers.tif", top.astype(np.uint16))
    out = tmp_path / "out"
    out.mkdir()
    own = out / f".pal[1]*.labels.tif.{'a' * 32}.tmp"
    other = out / f".pal1.labels.tif.{'b' * 32}.tmp"  # what the pattern ".pal[1]*" would match
    own.write_bytes(b"stale")
    other.write_bytes(b"in flight")
    failures = sd.grow_files([(tmp_path / "lzw.tif", tmp_path / "lzw.markers.tif", tmp_path / "lzw.mask.tif"),
                              (tmp_path / "pal[1]*.png", tmp_path / "pal.markers.png"),
                              (tmp_path / "top.tif", tmp_path / "top.markers.tif")], out)
    assert failures == []
    np.testing.assert_array_equal(tifffile.imread(out / "lzw.labels.tif"),
                                  srgsegment.grow(volume, seeds, mask=mask != 0))
    np.testing.assert_array_equal(tifffile.imread(out / "pal[1]*.labels.tif"),
                                  srgsegment.grow(photo, (seeds[0] % 7).astype(np.int32)))
    labels = tifffile.imread(out / "top.labels.tif")
    assert labels.dtype == np.uint16 and labels.max() == 65535
    assert not own.exists() and other.read_bytes() == b"in flight"


def test_a_retried_task_skips_a_finished_output(tmp_path):
    rng = np.random.default_rng(13)
    (pair,) = write_pairs(tmp_path, 1, rng, size=(20, 20))
    out = tmp_path / "out"
    out.mkdir()
    final = out / f"{Path(pair[0]).stem}.labels.tif"
    final.write_bytes(b"done by the first attempt")
    assert sd._grow_file(tuple(map(str, pair)), str(out), None, False) is None
    assert final.read_bytes() == b"done by the first attempt"


def test_zarr_with_nested_keys_resumes_and_overwrite_recomputes(client, tmp_path):
    rng = np.random.default_rng(14)
    image, markers = stack(rng, (6,), (18, 20))
    markers[4] = 0  # a seedless frame is done too: its chunk is written
    store = tmp_path / "nested.zarr"
    zarr.open_array(zarr.DirectoryStore(str(store)), mode="w", shape=markers.shape, chunks=(1, 18, 20),
                    dtype=np.int32, fill_value=0, dimension_separator="/")
    sd.grow_to_zarr(image, markers, store)
    assert sorted(p.name for p in store.iterdir() if not p.name.startswith(".")) == [str(f) for f in range(6)]
    shutil.rmtree(store / "2")
    poisoned = markers.copy()
    poisoned[[0, 1, 3, 4, 5], 0, 0] = -1  # only frame 2 may be computed
    result = sd.grow_to_zarr(image, poisoned, store)
    np.testing.assert_array_equal(result[:], loop(image, markers, 1))
    other = np.roll(markers, 3, axis=2)
    np.testing.assert_array_equal(sd.grow_to_zarr(image, other, store)[:], loop(image, markers, 1))
    np.testing.assert_array_equal(sd.grow_to_zarr(image, other, store, overwrite=True)[:], loop(image, other, 1))


def test_one_spatial_mask_chunked_along_space(client):
    rng = np.random.default_rng(15)
    image, markers = stack(rng, (4,), (30, 34))
    mask = np.zeros((30, 34), bool)
    mask[3:-3, 2:-5] = True
    labels = sd.grow(da.from_array(image, chunks=(2, 30, 34)), markers, mask=da.from_array(mask, chunks=(10, 17)))
    np.testing.assert_array_equal(labels.compute(), loop(image, markers, 1, mask=mask))


def test_a_second_call_on_the_same_zarr_arrays_uses_every_worker(tmp_path):
    """Try one frame, then run them all, on the same client: the second call's
    tasks spread over all four workers (the scheduler's task stream)."""
    rng = np.random.default_rng(16)
    image, markers = stack(rng, (16,), (64, 64), seeds=20)
    zarr.save_array(str(tmp_path / "image.zarr"), image, chunks=(1, 64, 64))
    zarr.save_array(str(tmp_path / "markers.zarr"), markers, chunks=(1, 64, 64))
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, **LOOPBACK,
                                  local_directory=str(tmp_path)) as cluster, \
            distributed.Client(cluster) as c:
        frames, seeds = da.from_zarr(str(tmp_path / "image.zarr")), da.from_zarr(str(tmp_path / "markers.zarr"))
        sd.grow_to_zarr(frames[:1], seeds[:1], tmp_path / "first.zarr")
        with distributed.get_task_stream(c) as stream:
            labels = sd.grow_to_zarr(frames, seeds, tmp_path / "all.zarr")
        workers = {record["worker"] for record in stream.data if "store" in record["key"]}
        assert len(workers) == 4, workers
    np.testing.assert_array_equal(labels[:], loop(image, markers, 1))
