"""srgsegment.grow and srgsegment.segment against the C++ entries, the
scikit-image-style calls, the no-copy rule and calls from several threads."""

import subprocess
import sys
import threading
import tracemalloc

import numpy as np
import pytest

import srgsegment


def smooth(rng, shape, dtype, top):
    """Blobs plus noise: regions worth growing, with ties where values repeat."""
    field = rng.random(shape)
    for axis in range(len(shape)):
        field = (field + np.roll(field, 1, axis) + np.roll(field, -1, axis)) / 3
    field = field + 0.05 * rng.random(shape)
    field = (field - field.min()) / (np.ptp(field) or 1) * top
    return field.astype(dtype)


def seeds(rng, shape, groups, count):
    markers = np.zeros(shape, np.int32)
    flat = rng.choice(markers.size, size=count, replace=False)
    markers.flat[flat] = rng.integers(1, groups + 1, size=count)
    return markers


def ball(shape):
    grid = np.indices(shape).astype(float)
    centre = [(n - 1) / 2 for n in shape]
    return sum(((g - c) / (n / 2)) ** 2 for g, c, n in zip(grid, centre, shape)) <= 1.0


def planes(image, channel_axis):
    """(Z, C, Y, X) float32 or native dtype, the engine's layout, by plain numpy."""
    a = np.asarray(image)
    if channel_axis is None:
        a = a[np.newaxis]
        channel_axis = 0
    a = np.moveaxis(a, channel_axis, 0)  # (C, [Z,] Y, X)
    if a.ndim == 3:
        a = a[:, np.newaxis]
    a = np.swapaxes(a, 0, 1)  # (Z, C, Y, X)
    native = a.dtype.newbyteorder("=")
    keep = native in (np.dtype(np.uint8), np.dtype(np.uint16), np.dtype(np.float32))
    return np.ascontiguousarray(a, dtype=native if keep else np.float32)


CASES = [
    # id, spatial shape, dtype, channels (None or (count, axis)), connectivity, mask, boundaries
    ("2d-u8-full", (37, 41), np.uint8, None, None, False, False),
    ("2d-u8-faces-boundaries", (37, 41), np.uint8, None, 4, False, True),
    ("2d-u16-mask", (40, 33), np.uint16, None, 8, True, False),
    ("2d-f32-mask-boundaries", (29, 31), np.float32, None, 1, True, True),
    ("3d-u16-full", (9, 21, 23), np.uint16, None, None, False, False),
    ("3d-u8-faces-mask", (8, 19, 17), np.uint8, None, 6, True, False),
    ("3d-f32-boundaries", (7, 16, 18), np.float32, None, 26, False, True),
    ("2d-i16-converted", (30, 30), np.int16, None, 2, False, False),
    ("2d-f64-converted", (25, 27), np.float64, None, None, True, False),
    ("3d-i64-converted", (6, 14, 15), np.int64, None, 3, False, True),
    ("2d-big-endian-u16", (26, 24), ">u2", None, None, False, False),
    ("2d-rgb-channels-last", (31, 28), np.uint8, (3, -1), None, False, False),
    ("2d-channels-first", (31, 28), np.uint16, (2, 0), 4, True, False),
    ("3d-channels-first", (6, 15, 14), np.float32, (2, 0), None, True, True),
    ("3d-channels-between", (6, 15, 14), np.uint8, (3, 1), 6, False, False),
    ("3d-channels-last-f64", (5, 13, 12), np.float64, (2, 3), None, False, False),
]


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_labels_equal_the_cpp_entry(cpp, case):
    name, shape, dtype, channels, connectivity, masked, boundaries = case
    rng = np.random.default_rng(sum(map(ord, name)))
    top = 250 if np.dtype(dtype).kind in "ui" and np.dtype(dtype).itemsize == 1 else 60000
    if channels is None:
        image = smooth(rng, shape, dtype, top)
        channel_axis = None
    else:
        count, channel_axis = channels
        stack = [smooth(rng, shape, dtype, top) for _ in range(count)]
        image = np.stack(stack, axis=channel_axis)
    markers = seeds(rng, shape, groups=5, count=12)
    mask = ball(shape) if masked else None
    got = srgsegment.grow(image, markers, connectivity=connectivity, mask=mask, boundaries=boundaries,
                          channel_axis=channel_axis)
    full = 8 if len(shape) == 2 else 26
    engine = {None: full, 1: 4 if len(shape) == 2 else 6, 2: 8, 3: 26}.get(connectivity, connectivity)
    volume = shape if len(shape) == 3 else (1,) + shape
    want = cpp.grow(planes(image, channel_axis), markers.reshape(volume),
                    None if mask is None else mask.reshape(volume), engine, boundaries)
    assert got.dtype == np.int32 and got.shape == shape
    assert got.min() >= 0 and (got > 0).any()
    np.testing.assert_array_equal(got, np.maximum(want, 0).reshape(shape))


def test_in_place_on_markers_equals_a_new_array():
    rng = np.random.default_rng(5)
    image = smooth(rng, (8, 20, 20), np.uint16, 4000)
    markers = seeds(rng, image.shape, 4, 10)
    expected = srgsegment.grow(image, markers, boundaries=True)
    result = srgsegment.grow(image, markers, boundaries=True, out=markers)
    assert result is markers
    np.testing.assert_array_equal(markers, expected)


def test_out_receives_the_labels():
    rng = np.random.default_rng(6)
    image = smooth(rng, (30, 30), np.float32, 1.0)
    markers = seeds(rng, image.shape, 3, 6).astype(np.uint16)
    out = np.full(image.shape, 77, np.int32)
    assert srgsegment.grow(image, markers, out=out) is out
    np.testing.assert_array_equal(out, srgsegment.grow(image, markers))
    rgb = np.repeat((image * 255).astype(np.uint8)[..., np.newaxis], 3, axis=2)
    photo_out = np.full(image.shape, 77, np.int32)
    assert srgsegment.segment(rgb, markers, out=photo_out) is photo_out
    np.testing.assert_array_equal(photo_out, srgsegment.segment(rgb, markers))


def test_memmaps_in_and_out(tmp_path):
    """Values, markers and labels in files on disk, the labels over the markers."""
    rng = np.random.default_rng(9)
    volume = smooth(rng, (5, 40, 44), np.uint16, 3000)
    markers = seeds(rng, volume.shape, 4, 12)
    want = srgsegment.grow(volume, markers, connectivity=6)
    on_disk = np.memmap(tmp_path / "values.raw", np.uint16, "w+", shape=volume.shape)
    on_disk[:] = volume
    marks = np.memmap(tmp_path / "markers.raw", np.int32, "w+", shape=volume.shape)
    marks[:] = markers
    assert srgsegment.grow(np.memmap(tmp_path / "values.raw", np.uint16, "r", shape=volume.shape), marks,
                           connectivity=6, out=marks) is marks
    marks.flush()
    np.testing.assert_array_equal(np.fromfile(tmp_path / "markers.raw", np.int32).reshape(volume.shape), want)


def test_scikit_image_style_call():
    """Seeds from skimage.measure.label (int64), labels as int32, the markers'
    groups kept, a read-only image accepted."""
    measure = pytest.importorskip("skimage.measure")
    data = pytest.importorskip("skimage.data")
    coins = data.coins()
    markers = measure.label((coins > 150) & (np.roll(coins, 3, 0) > 150))
    coins.setflags(write=False)
    labels = srgsegment.grow(coins, markers, connectivity=1)
    assert labels.dtype == np.int32
    seeded = markers > 0
    np.testing.assert_array_equal(labels[seeded], markers[seeded])
    assert (labels > 0).all()


@pytest.mark.parametrize("space, mode", [("luv", 0), ("rgb", 1), ("gray", 2)])
@pytest.mark.parametrize("boundaries", [False, True])
def test_segment_equals_segment_labels(cpp, samples, space, mode, boundaries):
    Image = pytest.importorskip("PIL.Image")
    rgb = np.asarray(Image.open(samples / "coffee.png").convert("RGB"))[::3, ::3]
    markers = np.asarray(Image.open(samples / "coffee-markers.png").convert("L"))[::3, ::3]
    mask = ball(markers.shape) if boundaries else None
    got = srgsegment.segment(rgb, markers, space=space, boundaries=boundaries, mask=mask)
    want = cpp.segment_labels(rgb, markers, mask, mode, boundaries)
    np.testing.assert_array_equal(got, np.maximum(want, 0))


def copied_bytes(call):
    """The bytes numpy allocated during ``call`` at its peak (numpy reports its
    buffers to tracemalloc; the engine's own memory is not counted)."""
    tracemalloc.start()
    try:
        call()
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
def test_contiguous_inputs_are_not_copied(dtype):
    rng = np.random.default_rng(7)
    image = smooth(rng, (2, 16, 256, 256), dtype, 200)  # channels first: (C, Z, Y, X)
    markers = seeds(rng, image.shape[1:], 4, 20)
    mask = np.ones(markers.shape, bool)
    out = np.empty_like(markers)
    image.setflags(write=False)
    used = copied_bytes(lambda: srgsegment.grow(image, markers, mask=mask, channel_axis=0, out=out))
    assert used < 64 * 1024, used
    # Channels last are copied once: the image's size, and no more.
    last = np.ascontiguousarray(np.moveaxis(image, 0, -1))
    used = copied_bytes(lambda: srgsegment.grow(last, markers, mask=mask, channel_axis=-1, out=out))
    assert image.nbytes <= used < image.nbytes + 64 * 1024, used


def test_threads_give_the_serial_labels():
    rng = np.random.default_rng(8)
    images = [smooth(rng, (6, 48, 48), np.uint16, 9000) for _ in range(4)]
    markers = [seeds(rng, images[0].shape, 6, 30) for _ in range(4)]
    serial = [srgsegment.grow(i, m) for i, m in zip(images, markers)]
    results = [None] * 8

    def run(k):
        results[k] = srgsegment.grow(images[k % 4], markers[k % 4])

    threads = [threading.Thread(target=run, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(8):
        np.testing.assert_array_equal(results[k], serial[k % 4])


def test_empty_image_gives_empty_labels():
    assert srgsegment.grow(np.zeros((0, 5), np.uint8), np.zeros((0, 5), np.int32)).shape == (0, 5)
    assert srgsegment.grow(np.zeros((3, 0, 5), np.float32), np.zeros((3, 0, 5), np.int8)).shape == (3, 0, 5)


def test_version_is_the_library_version():
    assert srgsegment.__version__.count(".") == 2
    assert all(part.isdigit() for part in srgsegment.__version__.split("."))


def test_the_package_imports_without_dask():
    script = ("import sys; sys.modules['dask'] = None\n"
              "import numpy as np, srgsegment\n"
              "print(srgsegment.grow(np.zeros((2, 2), np.uint8), np.eye(2, dtype=np.int32)).sum())\n"
              "try:\n    import srgsegment.dask\nexcept ImportError:\n    print('no dask')\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.stdout.split() == ["4", "no", "dask"], run.stderr


def test_masks_markers_and_byte_order_are_read_by_value():
    """Wide and signed integer masks are non-zero inside (never cast to 8 bits);
    a byte-swapped uint16 image is made native in its own type, one copy of
    its size; the largest group number is a group in every markers dtype."""
    rng = np.random.default_rng(21)
    image = smooth(rng, (400, 440), np.uint16, 3000)
    markers = seeds(rng, image.shape, 5, 12)
    inside = np.zeros(image.shape, bool)
    inside[4:-4, 3:-6] = True
    want = srgsegment.grow(image, markers, mask=inside)
    for mask in (np.where(inside, 256, 0).astype(np.uint16), np.where(inside, -1, 0).astype(np.int16),
                 np.where(inside, 512, 0).astype(np.int64)):
        np.testing.assert_array_equal(srgsegment.grow(image, markers, mask=mask), want, err_msg=str(mask.dtype))
    swapped = image.astype(">u2")
    np.testing.assert_array_equal(srgsegment.grow(swapped, markers, mask=inside), want)
    out = np.empty(image.shape, np.int32)
    used = copied_bytes(lambda: srgsegment.grow(swapped, markers, mask=inside, out=out))
    assert image.nbytes <= used < 2 * image.nbytes, used
    top = markers.astype(np.int64)
    top[top == 5] = 2**31 - 1
    labels = srgsegment.grow(image, top, mask=inside)
    np.testing.assert_array_equal(labels, np.where(want == 5, 2**31 - 1, want))


def _habits():
    from scipy import ndimage as ndi

    rng = np.random.default_rng(22)
    plane = smooth(rng, (30, 34), np.uint8, 200)
    volume = smooth(rng, (6, 20, 22), np.uint16, 3000)
    m2, m3 = seeds(rng, plane.shape, 4, 9), seeds(rng, volume.shape, 4, 9)
    inside = np.zeros(plane.shape, bool)
    inside[2:-3, 1:-4] = True
    # id, the plain call, the same in another habit
    return [
        ("footprint-4", (plane, m2, dict(connectivity=4)), (plane, m2, dict(connectivity=ndi.generate_binary_structure(2, 1)))),
        ("footprint-8", (plane, m2, dict(connectivity=8)), (plane, m2, dict(connectivity=np.ones((3, 3), np.uint8)))),
        ("footprint-6", (volume, m3, dict(connectivity=6)), (volume, m3, dict(connectivity=ndi.generate_binary_structure(3, 1)))),
        ("footprint-26", (volume, m3, dict(connectivity=26)), (volume, m3, dict(connectivity=np.ones((3, 3, 3))))),
        ("6-on-a-plane", (plane, m2, dict(connectivity=4)), (plane, m2, dict(connectivity=6))),
        ("26-on-a-plane", (plane, m2, dict(connectivity=8)), (plane, m2, dict(connectivity=26))),
        ("whole-float-markers", (volume, m3, {}), (volume, m3.astype(np.float64), {})),
        ("bool-markers", (plane, (m2 > 0).astype(np.int32), {}), (plane, m2 > 0, {})),
        ("float-mask", (plane, m2, dict(mask=inside)), (plane, m2, dict(mask=np.where(inside, 0.25, 0.0)))),
    ]


@pytest.mark.parametrize("case", _habits(), ids=lambda c: c[0])
def test_scikit_image_habits_give_the_plain_labels(case):
    _, (image, markers, plain), (image2, markers2, habit) = case
    np.testing.assert_array_equal(srgsegment.grow(image2, markers2, **habit), srgsegment.grow(image, markers, **plain))


def test_grey_and_gray_are_one_space():
    rng = np.random.default_rng(23)
    rgb = rng.integers(0, 255, (20, 24, 3), dtype=np.uint8)
    markers = seeds(rng, (20, 24), 3, 6).astype(np.uint8)
    np.testing.assert_array_equal(srgsegment.segment(rgb, markers, space="grey"),
                                  srgsegment.segment(rgb, markers, space="gray"))


@pytest.mark.parametrize("dtype", [np.int32, np.uint32, np.uint16, np.uint8])
def test_labels_in_the_callers_dtype(dtype):
    """Labels in out's dtype (or dtype=), in place over markers of that dtype, no
    copy of either; groups that do not fit are refused before anything is written."""
    rng = np.random.default_rng(31)
    volume = smooth(rng, (4, 30, 32), np.uint16, 3000)
    markers = seeds(rng, volume.shape, 200, 25)
    inside = np.ones(volume.shape, bool)
    inside[:, :, ::5] = False
    want = srgsegment.grow(volume, markers, mask=inside, boundaries=True, connectivity=6)
    assert want.min() == 0
    got = srgsegment.grow(volume, markers, mask=inside, boundaries=True, connectivity=6, dtype=dtype)
    assert got.dtype == dtype
    np.testing.assert_array_equal(got, want)
    in_place = markers.astype(dtype)
    used = copied_bytes(lambda: srgsegment.grow(volume, in_place, mask=inside, boundaries=True, connectivity=6,
                                                out=in_place))
    np.testing.assert_array_equal(in_place, want)
    assert used < in_place.nbytes // 2 + 64 * 1024, used  # neither the markers nor the labels copied
    if np.dtype(dtype).itemsize < 4:
        top = np.iinfo(dtype).max
        big = markers.astype(np.int64)
        big[2, 3, 4] = top + 1
        out = np.full(volume.shape, 9, dtype)
        with pytest.raises(ValueError, match=rf"group {top + 1} at markers\[2, 3, 4\] does not fit out's dtype"):
            srgsegment.grow(volume, big, out=out)
        assert (out == 9).all()


def test_label_dtype_keywords_are_checked():
    image, markers = np.zeros((4, 5), np.uint8), np.zeros((4, 5), np.int32)
    with pytest.raises(TypeError, match="out or dtype"):
        srgsegment.grow(image, markers, out=np.zeros((4, 5), np.int32), dtype=np.int32)
    with pytest.raises(ValueError, match="dtype int64 is not a label dtype"):
        srgsegment.grow(image, markers, dtype=np.int64)
    with pytest.raises(TypeError, match="dtype must be a numpy dtype"):
        srgsegment.grow(image, markers, dtype="no such")
