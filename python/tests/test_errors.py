"""The error table: each wrong argument raises the named exception with the
argument's name in the message; random garbage never crashes the interpreter."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import srgsegment

IMAGE = np.zeros((6, 7), np.uint8)
MARKERS = np.zeros((6, 7), np.int32)
VOLUME = np.zeros((3, 6, 7), np.uint16)


def grow(**change):
    args = {"image": IMAGE, "markers": MARKERS}
    args.update(change)
    return srgsegment.grow(args.pop("image"), args.pop("markers"), **args)


def negative_int32():
    m = MARKERS.copy()
    m[2, 3] = -4
    return m


def with_value(array, index, value):
    array = array.copy()
    array[index] = value
    return array


def read_only(array):
    array.setflags(write=False)
    return array


SHARED = np.zeros((7, 7), np.int32)  # markers and out as two overlapping views of it


def negative_volume():
    m = VOLUME.astype(np.int32)
    m[2, 1, 3] = -7
    return m


GROW_ERRORS = [
    # id, arguments, exception, words the message holds
    ("image-none", dict(image=None), TypeError, "image"),
    ("image-dict", dict(image={"a": 1}), TypeError, "image"),
    ("image-ragged", dict(image=[[1, 2], [3]]), TypeError, "image"),
    ("image-strings", dict(image=np.full((6, 7), "a")), TypeError, "image"),
    ("image-bool", dict(image=IMAGE.astype(bool)), ValueError, "bool"),
    ("image-complex", dict(image=IMAGE.astype(np.complex64)), ValueError, "complex"),
    ("image-1d", dict(image=np.zeros(7, np.uint8)), ValueError, "spatial axes"),
    ("image-4d", dict(image=np.zeros((2, 3, 6, 7), np.uint8)), ValueError, "spatial axes"),
    ("image-4d-with-channels", dict(image=np.zeros((2, 3, 4, 6, 7)), channel_axis=0), ValueError, "spatial axes"),
    ("channel-axis-range", dict(channel_axis=2), ValueError, "channel_axis"),
    ("channel-axis-type", dict(channel_axis=1.0), TypeError, "channel_axis"),
    ("channel-axis-empty", dict(image=np.zeros((0, 6, 7)), channel_axis=0), ValueError, "channel"),
    ("markers-shape", dict(markers=np.zeros((7, 6), np.int32)), ValueError, "markers"),
    ("markers-not-whole", dict(markers=with_value(MARKERS.astype(float), (4, 1), 2.5)), ValueError,
     "markers: 2.5 at markers[4, 1] is not a whole number"),
    ("markers-nan", dict(markers=with_value(MARKERS.astype(np.float32), (0, 6), np.nan)), ValueError,
     "nan at markers[0, 6]"),
    ("markers-complex", dict(markers=MARKERS.astype(np.complex64)), ValueError, "markers"),
    ("markers-none", dict(markers=None), TypeError, "does not place seeds itself"),
    ("markers-count", dict(markers=20), TypeError, "markers must be an array of seed labels"),
    ("markers-negative-int64", dict(markers=negative_int32().astype(np.int64)), ValueError, "at markers[2, 3]"),
    ("markers-negative-int32", dict(markers=negative_int32()), ValueError,
     "negative value -4 at markers[2, 3]; 0 is no seed"),
    ("markers-negative-3d", dict(image=VOLUME, markers=negative_volume()), ValueError, "-7 at markers[2, 1, 3]"),
    # Refused from the shapes, before the image (zero strides: no memory) is copied.
    ("image-too-many-voxels", dict(image=np.broadcast_to(np.zeros(1), (65536, 32769)),
                                   markers=np.broadcast_to(np.zeros(1, np.int32), (65536, 32769))),
     ValueError, "2147549184 voxels"),
    ("markers-too-large", dict(markers=np.full((6, 7), 2**31, np.int64)), ValueError, "2147483648 at markers[0, 0]"),
    ("markers-uint32-too-large", dict(markers=np.full((6, 7), 2**31, np.uint32)), ValueError, "markers"),
    ("connectivity-3-in-2d", dict(connectivity=3), ValueError, "connectivity"),
    ("connectivity-footprint-other", dict(connectivity=np.ones((5, 5))), ValueError, "3 x 3 cross (4 neighbours)"),
    ("connectivity-footprint-3d-in-2d", dict(connectivity=np.ones((3, 3, 3))), ValueError, "footprint"),
    ("connectivity-rank-2-in-3d", dict(image=VOLUME, markers=VOLUME.astype(np.int32), connectivity=2), ValueError,
     "connectivity"),
    ("connectivity-4-in-3d", dict(image=VOLUME, markers=VOLUME.astype(np.int32), connectivity=4), ValueError,
     "connectivity"),
    ("connectivity-0", dict(connectivity=0), ValueError, "connectivity"),
    ("connectivity-string", dict(connectivity="8"), TypeError, "connectivity"),
    ("connectivity-bool", dict(connectivity=True), TypeError, "connectivity"),
    ("connectivity-float", dict(connectivity=8.0), TypeError, "connectivity"),
    ("mask-shape", dict(mask=np.ones((6, 6), bool)), ValueError, "mask"),
    ("mask-nan", dict(mask=with_value(np.ones((6, 7)), (5, 2), np.nan)), ValueError, "mask: NaN at mask[5, 2]"),
    ("mask-complex", dict(mask=np.ones((6, 7), np.complex64)), ValueError, "mask"),
    ("mask-object", dict(mask=object()), TypeError, "mask"),
    ("boundaries-int", dict(boundaries=1), TypeError, "boundaries"),
    ("boundaries-string", dict(boundaries="yes"), TypeError, "boundaries"),
    ("out-list", dict(out=[[0] * 7] * 6), TypeError, "out"),
    ("out-dtype", dict(out=np.zeros((6, 7), np.int64)), ValueError, "out"),
    ("out-shape", dict(out=np.zeros((7, 6), np.int32)), ValueError, "out"),
    ("out-not-contiguous", dict(out=np.zeros((6, 14), np.int32)[:, ::2]), ValueError, "out"),
    ("out-read-only", dict(out=read_only(np.zeros((6, 7), np.int32))), ValueError, "out"),
    ("out-view-of-markers", dict(markers=SHARED[:6], out=SHARED[1:]), ValueError, "out"),
    ("unknown-keyword", dict(radius=3), TypeError, "radius"),
]


@pytest.mark.parametrize("case", GROW_ERRORS, ids=[c[0] for c in GROW_ERRORS])
def test_grow_errors(case):
    _, change, error, words = case
    with pytest.raises(error) as raised:
        grow(**change)
    assert words in str(raised.value)


RGB = np.zeros((6, 7, 3), np.uint8)
SEGMENT_ERRORS = [
    ("rgb-grey", dict(rgb=IMAGE), ValueError, "rgb"),
    ("rgb-four-channels", dict(rgb=np.zeros((6, 7, 4), np.uint8)), ValueError, "rgb"),
    ("rgb-uint16", dict(rgb=RGB.astype(np.uint16)), ValueError, "rgb"),
    ("rgb-none", dict(rgb=None), TypeError, "rgb"),
    ("markers-above-255", dict(markers=np.full((6, 7), 256)), ValueError, "markers"),
    ("markers-negative", dict(markers=np.full((6, 7), -1)), ValueError, "markers"),
    ("markers-shape", dict(markers=np.zeros((6, 6), np.uint8)), ValueError, "markers"),
    ("space-unknown", dict(space="lab"), ValueError, "space"),
    ("markers-not-whole", dict(markers=np.full((6, 7), 1.5)), ValueError, "1.5 at markers[0, 0]"),
    ("space-type", dict(space=0), TypeError, "space"),
    ("mask-shape", dict(mask=np.ones((7, 7), bool)), ValueError, "mask"),
    ("boundaries-none", dict(boundaries=None), TypeError, "boundaries"),
    ("out-dtype", dict(out=np.zeros((6, 7), np.int64)), ValueError, "out: dtype must be int32"),
    ("out-read-only", dict(out=read_only(np.zeros((6, 7), np.int32))), ValueError, "out is read-only"),
]


@pytest.mark.parametrize("case", SEGMENT_ERRORS, ids=[c[0] for c in SEGMENT_ERRORS])
def test_segment_errors(case):
    _, change, error, words = case
    args = {"rgb": RGB, "markers": MARKERS.astype(np.uint8)}
    args.update(change)
    with pytest.raises(error) as raised:
        srgsegment.segment(args.pop("rgb"), args.pop("markers"), **args)
    assert words in str(raised.value)


@pytest.mark.skipif(os.environ.get("SRG_SANITIZED") == "1", reason="the sanitizer reserves more address space")
@pytest.mark.parametrize("in_place", [False, True], ids=["out", "out-is-markers"])
def test_out_of_memory_is_memory_error_and_leaves_no_labels(in_place):
    """In a child process whose address space ends just past its arrays: a
    separate `out` is left all zeros, markers grown in place are restored."""
    script = textwrap.dedent("""
        import resource, sys, numpy as np, srgsegment
        rng = np.random.default_rng(1)
        image = rng.integers(0, 65535, (2048, 2048), dtype=np.uint16)
        markers = np.zeros(image.shape, np.int32)
        markers.flat[rng.choice(image.size, 1000, replace=False)] = np.arange(1, 1001)
        before = markers.copy()
        out = markers if sys.argv[1] == "1" else np.full(image.shape, 7, np.int32)
        pages = int(open("/proc/self/statm").read().split()[0])
        resource.setrlimit(resource.RLIMIT_AS, (pages * 4096 + 4 * 2**20, resource.RLIM_INFINITY))
        try:
            srgsegment.grow(image, markers, out=out)
        except MemoryError as error:
            print("MemoryError:", error)
        print("restored" if out is markers and np.array_equal(markers, before) else
              "zeros" if out is not markers and not out.any() else "junk")
        """)
    run = subprocess.run([sys.executable, "-c", script, "1" if in_place else "0"], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("MemoryError: not enough memory"), run.stdout
    assert run.stdout.split()[-1] == ("restored" if in_place else "zeros")


DTYPES = st.sampled_from([np.uint8, np.uint16, np.float32, np.float64, np.int8, np.int32, np.int64, np.uint64,
                          np.float16, bool, np.complex64, ">u2", ">f4"])
SHAPES = hnp.array_shapes(min_dims=0, max_dims=5, min_side=0, max_side=6)


@st.composite
def arrays(draw, dtype=DTYPES, shape=SHAPES):
    a = draw(hnp.arrays(draw(dtype), draw(shape)))
    # Strided and reversed views as well as contiguous arrays.
    if a.ndim and draw(st.booleans()):
        axis = draw(st.integers(0, a.ndim - 1))
        step = draw(st.sampled_from([-1, 2, -2]))
        a = a[(slice(None),) * axis + (slice(None, None, step),)]
    return a


ANYTHING = st.one_of(arrays(), st.none(), st.integers(), st.text(max_size=3), st.lists(st.integers(), max_size=4),
                     arrays(st.sampled_from([np.int32, np.int64, np.uint8, np.int8]),
                            hnp.array_shapes(min_dims=2, max_dims=3, max_side=6)))


@settings(max_examples=400, deadline=None,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])
@given(data=st.data(), image=arrays(), markers=ANYTHING, mask=st.one_of(st.none(), ANYTHING), out=st.one_of(st.none(), ANYTHING),
       connectivity=st.one_of(st.none(), st.integers(-1, 30), st.text(max_size=2)),
       boundaries=st.one_of(st.booleans(), st.integers(0, 1)),
       channel_axis=st.one_of(st.none(), st.integers(-6, 6)))
def test_garbage_never_crashes(data, image, markers, mask, out, connectivity, boundaries, channel_axis):
    """Whatever comes in, a result or one of the documented exceptions."""
    if image.ndim and data.draw(st.booleans()):
        # Markers (and a mask) that fit the image, or fit it but for a channel axis.
        spatial = image.shape if channel_axis is None or not -image.ndim <= channel_axis < image.ndim else \
            image.shape[:channel_axis % image.ndim] + image.shape[channel_axis % image.ndim + 1:]
        markers = data.draw(arrays(st.sampled_from([np.int32, np.int64, np.uint8, np.int8]), st.just(spatial)))
        if data.draw(st.booleans()):
            mask = data.draw(arrays(st.sampled_from([bool, np.uint8, np.int16]), st.just(spatial)))
    try:
        labels = srgsegment.grow(image, markers, connectivity=connectivity, mask=mask, boundaries=boundaries,
                                 channel_axis=channel_axis, out=out)
    except (TypeError, ValueError):
        return
    assert labels.dtype == np.int32 and labels.min(initial=0) >= 0


@st.composite
def fitting_case(draw):
    """Well-formed calls of random shapes and layouts: labels are those of the
    same call on contiguous copies."""
    shape = draw(hnp.array_shapes(min_dims=2, max_dims=3, min_side=1, max_side=7))
    image = draw(hnp.arrays(draw(st.sampled_from([np.uint8, np.uint16, np.float32, np.int16])), shape,
                            elements={"min_value": 0, "max_value": 100}))
    markers = draw(hnp.arrays(np.int32, shape, elements={"min_value": 0, "max_value": 3}))
    step = draw(st.sampled_from([1, -1]))
    return image[..., ::step], markers[..., ::step]


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(case=fitting_case())
def test_views_equal_contiguous_copies(case):
    image, markers = case
    np.testing.assert_array_equal(srgsegment.grow(image, markers),
                                  srgsegment.grow(np.ascontiguousarray(image), np.ascontiguousarray(markers)))


RACE = textwrap.dedent("""
    import sys, threading, numpy as np, srgsegment
    dtype, in_place, depth = np.dtype(sys.argv[1]), sys.argv[2] == "1", int(sys.argv[3])
    rng = np.random.default_rng(int(sys.argv[4]))
    shape = (depth, 160, 160) if depth > 1 else (256, 256)
    image = rng.integers(0, 200, shape).astype(dtype)
    stop = threading.Event()
    target = np.zeros(shape, np.int32)
    # Words whose low half, where the engine keeps a label, names no region:
    # just past the few regions (the run's small arrays), far past, negative.
    junk = np.array([4, 5, 7, 9, 16, 33, 1000, 32767, 40000, 65535, 7 << 16 | 6], np.int32)
    def scribble():
        while not stop.is_set():
            flat = target.reshape(-1)
            flat[rng.integers(0, flat.size, 256)] = junk[rng.integers(0, junk.size, 256)]
    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        for _ in range(int(sys.argv[5])):
            markers = np.zeros(shape, np.int32)
            markers.flat[rng.choice(markers.size, 40, replace=False)] = rng.integers(1, 5, 40)
            if in_place:
                target = markers
                out = srgsegment.grow(image, markers, out=markers)
            else:
                out = srgsegment.grow(image, markers, out=target)
            assert out.dtype == np.int32 and out.shape == shape
    except ValueError:
        pass
    finally:
        stop.set()
        writer.join()
    print("returned")
    """)


@pytest.mark.parametrize("dtype,in_place,depth", [("uint8", False, 1), ("uint16", True, 1), ("uint8", True, 12),
                                                   ("uint16", False, 12)])
def test_a_racing_write_into_the_labels_never_corrupts_memory(dtype, in_place, depth):
    """A thread writes junk into `out` (or into the markers grown in place) while
    the engine, with the GIL released, keeps its labels there: the calls return
    labels or raise, and the interpreter lives."""
    for seed in range(3):
        run = subprocess.run([sys.executable, "-c", RACE, dtype, "1" if in_place else "0", str(depth), str(seed),
                              "15"], capture_output=True, text=True, timeout=300)
        assert run.returncode == 0 and run.stdout.strip() == "returned", (run.returncode, run.stderr[-2000:])
