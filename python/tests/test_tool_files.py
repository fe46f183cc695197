"""The command-line tool's files as Python reads them: its label pictures are
group numbers for Pillow and imageio (scikit-image's reader), and an 8-bit grey
image with more than 255 groups grows with --space raw to the labels of
srgsegment.grow and of --3d on the same image as a one-page TIFF."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import srgsegment

Image = pytest.importorskip("PIL.Image")
tifffile = pytest.importorskip("tifffile")


@pytest.fixture(scope="module")
def tool():
    jar = Path(os.environ.get("SRG_JAR", Path(__file__).resolve().parents[2] / "build" / "release" / "srgsegment.jar"))
    java = os.environ.get("SRG_JAVA", "java")
    if not jar.exists():
        pytest.fail(f"no tool jar at {jar} (set SRG_JAR)")

    def run(*args):
        done = subprocess.run([java, "-jar", str(jar), *map(str, args)], capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr
    return run


def nuclei(rng, shape, count):
    """Dark background, bright blobs with noise, one seed in each blob and the
    background as group count + 1."""
    image = rng.integers(0, 30, shape).astype(np.uint8)
    markers = np.zeros(shape, np.int32)
    ys, xs = np.mgrid[:shape[0], :shape[1]]
    for k in range(count):
        y, x = 4 + (k // 20) * 8, 4 + (k % 20) * 8
        image[(ys - y) ** 2 + (xs - x) ** 2 <= 6] = 150 + k % 90
        markers[y, x] = k + 1
    markers[0, 0] = count + 1
    return image, markers


def test_label_pictures_read_as_group_numbers(tool, tmp_path):
    imageio = pytest.importorskip("imageio")
    skimage_io = pytest.importorskip("skimage.io")
    rng = np.random.default_rng(1)
    image, markers = nuclei(rng, (48, 160), 60)
    Image.fromarray(np.stack([image] * 3, axis=-1)).save(tmp_path / "photo.png")
    Image.fromarray(markers.astype(np.uint8)).save(tmp_path / "photo.markers.png")
    status, said = tool("--space", "gray", tmp_path / "photo.png", tmp_path / "photo.markers.png")
    assert status == 0, said
    want = srgsegment.segment(np.stack([image] * 3, axis=-1), markers, space="gray")
    for read in (lambda p: np.asarray(Image.open(p)), imageio.imread, skimage_io.imread):
        labels = read(tmp_path / "photo.labels.png")
        assert labels.ndim == 2, labels.shape
        np.testing.assert_array_equal(labels, want)


def test_space_raw_grows_an_8_bit_image_with_many_groups(tool, tmp_path):
    rng = np.random.default_rng(2)
    image, markers = nuclei(rng, (120, 160), 299)  # 300 groups
    want = srgsegment.grow(image, markers)
    Image.fromarray(image).save(tmp_path / "cells.png")
    Image.fromarray(markers.astype(np.uint16)).save(tmp_path / "cells.markers.png")
    status, said = tool(tmp_path / "cells.png", tmp_path / "cells.markers.png")
    assert status == 2 and "--space raw" in said, said
    status, said = tool("--space", "raw", tmp_path / "cells.png", tmp_path / "cells.markers.png")
    assert status == 0, said
    with Image.open(tmp_path / "cells.labels.png") as picture:
        assert picture.mode.startswith("I"), picture.mode  # 16-bit grey
        labels = np.asarray(picture)
    np.testing.assert_array_equal(labels, want)
    tifffile.imwrite(tmp_path / "page.tif", image)
    tifffile.imwrite(tmp_path / "page.markers.tif", markers.astype(np.uint16))
    status, said = tool("--3d", "--connectivity", "8", tmp_path / "page.tif", tmp_path / "page.markers.tif")
    if status == 2 and "connectivity" in said:  # one page grows as a plane: 4 or 8, or 6 and 26 as those
        status, said = tool("--3d", "--connectivity", "26", tmp_path / "page.tif", tmp_path / "page.markers.tif")
    assert status == 0, said
    np.testing.assert_array_equal(tifffile.imread(tmp_path / "page.labels.tif"), want)


@pytest.mark.parametrize("role", ["markers", "mask"])
@pytest.mark.parametrize("three_d", [False, True], ids=["2d", "3d"])
def test_white_is_zero_pages_are_refused(tool, tmp_path, role, three_d):
    """The decoder would invert them; the Python door refuses them too."""
    import srgsegment.dask as sd

    rng = np.random.default_rng(3)
    image, markers = nuclei(rng, (24, 48), 5)
    planes = 2 if three_d else 1
    stack = np.stack([image] * planes) if three_d else image
    seeds = np.stack([markers] * planes) if three_d else markers
    tifffile.imwrite(tmp_path / "cells.tif", stack, photometric="minisblack")
    files = {"markers": seeds.astype(np.uint8), "mask": (stack > 0).astype(np.uint8) * 255}
    for name, data in files.items():
        tifffile.imwrite(tmp_path / f"cells.{name}.tif", data,
                         photometric="miniswhite" if name == role else "minisblack")
    args = ["--3d"] if three_d else []
    status, said = tool(*args, "--mask", tmp_path / "cells.mask.tif", tmp_path / "cells.tif",
                        tmp_path / "cells.markers.tif")
    assert status == 2 and "white-is-zero" in said, said
    failures = sd.grow_files([(tmp_path / "cells.tif", tmp_path / "cells.markers.tif", tmp_path / "cells.mask.tif")],
                             tmp_path / "out")
    assert len(failures) == 1 and "white-is-zero" in failures[0][1], failures
