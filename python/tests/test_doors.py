"""One small case through every door: C++ (the test shim), Java (the API, in a
JVM of its own), the command-line tool, an ImageJ macro and Python. A 7 x 5
grey image whose mask changes which region wins inside it, a seed of group 1
outside the mask beside one inside, and group 3 whose only seed lies outside:
with and without boundaries, every door gives the same labels (after its own
label codes), the same counts and the same sentence on the seeds outside."""

import csv
import os
import re
import subprocess
import textwrap
from pathlib import Path

import numpy as np
import pytest

import srgsegment

Image = pytest.importorskip("PIL.Image")
tifffile = pytest.importorskip("tifffile")

IMAGE = np.array([[30, 20, 20, 10, 10, 0, 0],
                  [0, 0, 30, 20, 30, 20, 20],
                  [30, 20, 20, 20, 20, 30, 10],
                  [30, 20, 0, 10, 30, 20, 0],
                  [30, 20, 30, 0, 0, 30, 0]], np.uint8)
INSIDE = np.array([[1, 1, 0, 1, 1, 1, 1],
                   [1, 1, 0, 1, 1, 1, 1],
                   [1, 1, 1, 0, 1, 1, 1],
                   [1, 1, 1, 1, 1, 1, 1],
                   [0, 1, 1, 1, 1, 1, 1]], bool)
MARKERS = np.zeros((5, 7), np.int32)
MARKERS[0, 0] = MARKERS[4, 0] = 1  # (4, 0) lies outside
MARKERS[4, 6] = 2
MARKERS[2, 3] = 3  # outside: group 3 loses all its seeds
SENTENCE = "2 seed pixels were outside the mask and ignored; group 3 lost all its seeds"

JAVA_DOOR = textwrap.dedent("""
    import ux.kvo.segment.algorithm.*;
    public class JavaDoor {
        public static void main(String[] a) {
            int w = 7, h = 5;
            short[] v = new short[w * h];
            int[] m = new int[w * h];
            byte[] k = new byte[w * h];
            String[] vs = a[0].split(","), ms = a[1].split(","), ks = a[2].split(",");
            for (int i = 0; i < w * h; i++) {
                v[i] = Short.parseShort(vs[i]);
                m[i] = Integer.parseInt(ms[i]);
                k[i] = Byte.parseByte(ks[i]);
            }
            RawSegmentation s = RawSegmenter.request(RawImage.ofShorts(w, h, 1, v)).markers(new int[][] {m})
                    .mask(new byte[][] {k}).connectivity(Connectivity.EIGHT)
                    .policy(Boolean.parseBoolean(a[3]) ? Policy.BOUNDARIES : Policy.NEAREST).run();
            StringBuilder out = new StringBuilder("labels");
            for (int l : s.labels(0)) out.append(' ').append(l);
            System.out.println(out);
            StringBuilder counts = new StringBuilder("counts");
            for (int g : s.groups()) counts.append(' ').append(g).append('=').append(s.count(g));
            System.out.println(counts);
            System.out.println(SeedsOutsideMask.of(new int[][] {m}, new byte[][] {k}).sentence("pixel"));
        }
    }
    """)

MACRO = textwrap.dedent("""
    args = split(getArgument(), "|");
    setBatchMode(true);
    open(args[0] + "/markers.tif");
    open(args[0] + "/mask.tif");
    open(args[0] + "/image.tif");
    extra = "";
    if (args[1] == "mark") extra = " mark";
    run("Seeded Region Growing", "values=[raw samples] connectivity=8 seeds=[Marker image] marker=markers.tif mask=mask.tif results" + extra);
    saveAs("Tiff", args[0] + "/imagej-labels.tif");
    saveAs("Results", args[0] + "/imagej.csv");
    """)


def counts_of(labels):
    return {int(g): int(n) for g, n in zip(*np.unique(labels[labels > 0], return_counts=True))}


def java():
    return os.environ.get("SRG_JAVA", "java")


def jar():
    path = Path(os.environ.get("SRG_JAR", Path(__file__).resolve().parents[2] / "build" / "release" / "srgsegment.jar"))
    if not path.exists():
        pytest.fail(f"no jar at {path} (set SRG_JAR)")
    return path


@pytest.mark.parametrize("boundaries", [False, True], ids=["nearest", "boundaries"])
def test_every_door_gives_the_same_result(cpp, tmp_path, boundaries):
    want = srgsegment.grow(IMAGE, MARKERS, mask=INSIDE, boundaries=boundaries, connectivity=8)
    # The mask changes more than its own pixels: grown without it from the same seeds, the
    # inside comes out otherwise.
    alone = srgsegment.grow(IMAGE, np.where(INSIDE, MARKERS, 0), boundaries=boundaries, connectivity=8)
    assert not np.array_equal(np.where(INSIDE, alone, 0), want)
    counts = counts_of(want)
    assert set(counts) == {1, 2}
    doors = {}

    raw = cpp.grow(IMAGE[np.newaxis, np.newaxis], MARKERS[np.newaxis], mask=INSIDE[np.newaxis], connectivity=8,
                   boundaries=boundaries)[0]
    doors["C++"] = (np.maximum(raw, 0), counts_of(np.maximum(raw, 0)), None)

    flat = lambda a: ",".join(str(int(x)) for x in a.ravel())  # noqa: E731
    run = subprocess.run([java(), "-cp", str(jar()), str(_write(tmp_path / "JavaDoor.java", JAVA_DOOR)),
                          flat(IMAGE), flat(MARKERS), flat(INSIDE.astype(np.uint8)), str(boundaries).lower()],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    labels = np.array([int(x) for x in lines[0].split()[1:]]).reshape(5, 7)
    java_counts = {int(g): int(n) for g, n in (p.split("=") for p in lines[1].split()[1:])}
    doors["Java"] = (np.maximum(labels, 0), java_counts, lines[2])

    Image.fromarray(IMAGE).save(tmp_path / "cells.png")
    Image.fromarray(MARKERS.astype(np.uint8)).save(tmp_path / "cells.markers.png")
    Image.fromarray(INSIDE.astype(np.uint8) * 255).save(tmp_path / "cells.mask.png")
    run = subprocess.run([java(), "-jar", str(jar()), "--space", "raw", "--connectivity", "8", "--mask",
                          str(tmp_path / "cells.mask.png")] + (["--boundaries"] if boundaries else []) +
                         ["--out", str(tmp_path / "tool"), str(tmp_path / "cells.png"),
                          str(tmp_path / "cells.markers.png")], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    tool_counts = {int(g): int(n) for g, n in re.findall(r"group (\d+): mean [^,]+, (\d+) px", run.stdout)}
    doors["tool"] = (np.asarray(Image.open(tmp_path / "tool" / "cells.labels.png")), tool_counts,
                     run.stderr.strip().split(": ", 2)[-1])

    ij, plugins = os.environ.get("SRG_IJ_JAR"), os.environ.get("SRG_IJ_PLUGINS")
    if ij and plugins:
        tifffile.imwrite(tmp_path / "image.tif", IMAGE)
        tifffile.imwrite(tmp_path / "markers.tif", MARKERS.astype(np.uint8))
        tifffile.imwrite(tmp_path / "mask.tif", INSIDE.astype(np.uint8) * 255)
        run = subprocess.run([java(), "-Djava.awt.headless=true", "-cp", f"{ij}:{plugins}/*",
                              "ux.kvo.segment.imagej.Headless", str(_write(tmp_path / "door.ijm", MACRO)),
                              f"{tmp_path}|{'mark' if boundaries else 'nearest'}"],
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 0, run.stdout + run.stderr
        with open(tmp_path / "imagej.csv") as table:
            ij_counts = {int(float(r["Group"])): int(float(r["Pixels"])) for r in csv.DictReader(table)}
        said = [line.split(": ", 1)[1] for line in run.stdout.splitlines() if "outside the mask" in line]
        doors["ImageJ"] = (tifffile.imread(tmp_path / "imagej-labels.tif"), ij_counts, said[0] if said else None)
    elif os.environ.get("CI"):
        pytest.fail("SRG_IJ_JAR and SRG_IJ_PLUGINS are not set: the ImageJ door is not checked")

    for door, (labels, door_counts, sentence) in doors.items():
        np.testing.assert_array_equal(labels, want, err_msg=door)
        assert door_counts == counts, door
        if sentence is not None:
            assert sentence == SENTENCE, (door, sentence)
    assert {"C++", "Java", "tool"} <= set(doors)


def _write(path, text):
    path.write_text(text)
    return path
