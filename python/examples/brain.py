"""A brain MRI (Debian's mricron-data: ch2bet, 181 x 217 x 181 voxels of 1 mm,
already brain-extracted): the brain as the mask, a few seeds per tissue picked
from the grey-level histogram, then 6-connected growth of three regions: fluid,
grey matter, white matter. Writes docs/python-brain.png.

    apt-get install mricron-data python3-nibabel python3-matplotlib   # as root, or with sudo
    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/brain.py
"""

from pathlib import Path

import matplotlib
import nibabel
import numpy as np

import srgsegment

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

scan = nibabel.load("/usr/share/mricron/templates/ch2bet.nii.gz")
# nibabel gives (X, Y, Z); the engine's order is (Z, Y, X), planes last.
volume = np.ascontiguousarray(np.asanyarray(scan.dataobj).transpose(2, 1, 0))  # uint8
brain = volume > 0

# Seeds: 8 voxels per tissue, each at a grey level typical of it (the brain's
# 5th, 50th and 95th percentiles), away from the brain's edge.
rng = np.random.default_rng(0)
inner = brain.copy()
for axis in range(3):
    inner &= np.roll(brain, 3, axis) & np.roll(brain, -3, axis)
levels = np.percentile(volume[brain], [5, 50, 95])
markers = np.zeros(volume.shape, np.int32)
for group, level in enumerate(levels, start=1):
    candidates = np.flatnonzero(inner & (np.abs(volume.astype(int) - int(level)) <= 1))
    markers.flat[rng.choice(candidates, 8, replace=False)] = group

labels = srgsegment.grow(volume, markers, mask=brain, connectivity=6)

names = ["fluid", "grey matter", "white matter"]
shares = [np.count_nonzero(labels == g) / np.count_nonzero(brain) for g in (1, 2, 3)]
views = [("axial", volume[90], labels[90]), ("coronal", volume[:, 120], labels[:, 120]),
         ("sagittal", volume[:, :, 70], labels[:, :, 70])]
figure, axes = plt.subplots(2, 3, figsize=(11, 7.5))
colours = matplotlib.colors.ListedColormap(["#000000", "#3b6fd1", "#9a9a9a", "#f2e6c9"])
for column, (name, image, regions) in enumerate(views):
    axes[0, column].imshow(image, cmap="gray", origin="lower")
    axes[0, column].set_title(name)
    axes[1, column].imshow(regions, cmap=colours, vmin=0, vmax=3, origin="lower", interpolation="nearest")
for axis in axes.flat:
    axis.set_axis_off()
figure.suptitle(", ".join(f"{n} {s:.0%}" for n, s in zip(names, shares)) + " of the brain")
figure.tight_layout()
out = Path(__file__).resolve().parents[2] / "docs" / "python-brain.png"
figure.savefig(out, dpi=70)
print(", ".join(f"{n}: {s:.1%}" for n, s in zip(names, shares)), f"; wrote {out}")
