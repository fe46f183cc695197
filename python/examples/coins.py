"""Coins from scikit-image's sample data: the mask from an edge map and the
bright metal, one seed per coin at its deepest point, the mask's rim as the
background's seeds; each coin grows by grey level until it meets the
background. Writes docs/python-coins.png (or the path given).

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/coins.py [OUT.png]
"""

import sys
from pathlib import Path

import matplotlib
import numpy as np
from scipy import ndimage as ndi
from skimage import data, feature, morphology

import srgsegment

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

coins = data.coins()                                      # uint8, 303 x 384
# Where coins are: the filled outlines of a Canny edge map, and the filled
# bright metal (above 150) for a coin whose outline does not close.
outlines = ndi.binary_fill_holes(morphology.binary_closing(feature.canny(coins, sigma=2), morphology.disk(2)))
metal = ndi.binary_fill_holes(morphology.binary_closing(coins > 150, morphology.disk(3)))
coin_area = morphology.remove_small_objects(outlines | metal, 200)
mask = ndi.binary_dilation(coin_area, iterations=4)
# One seed per coin at its deepest point; the mask's rim seeds the background.
parts, count = ndi.label(coin_area)
peaks = np.array(ndi.maximum_position(ndi.distance_transform_edt(coin_area), parts, range(1, count + 1)))
markers = np.zeros(coins.shape, np.int32)
markers[mask & ~ndi.binary_erosion(mask)] = 1
markers[tuple(peaks.T)] = np.arange(2, count + 2)

labels = srgsegment.grow(coins, markers, mask=mask, boundaries=True)
found = len(np.unique(labels[labels > 1]))
assert found == 24, f"{found} coins grown, 24 expected"

figure, axes = plt.subplots(1, 3, figsize=(12, 3.6))
axes[0].imshow(coins, cmap="gray")
axes[0].plot(peaks[:, 1], peaks[:, 0], "r.", markersize=4)
axes[0].set_title(f"coins and {len(peaks)} seeds")
axes[1].imshow(mask, cmap="gray")
axes[1].set_title("mask")
shown = np.ma.masked_where(labels <= 1, labels)
axes[2].imshow(coins, cmap="gray")
# Saturated hues, no greys: a coloured coin never looks unsegmented.
hues = matplotlib.colors.ListedColormap(plt.cm.hsv(np.linspace(0, 1, count, endpoint=False))[np.arange(count) * 7 % count])
axes[2].imshow(shown, cmap=hues, alpha=0.6, interpolation="nearest")
axes[2].set_title("srgsegment.grow: regions")
for axis in axes:
    axis.set_axis_off()
figure.tight_layout()
out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "docs" / "python-coins.png"
figure.savefig(out, dpi=80)
print(f"{found} coins; wrote {out}")
