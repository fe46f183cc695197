"""Seeded region growing segmentation of 2D and 3D images.

Mark a few pixels with seed group numbers; one region grows from each group,
always taking next the voxel most similar to the region it touches.

- :func:`grow`: grey, raw or multichannel images, 2D or 3D, any number of
  groups, with an optional mask.
- :func:`segment`: 8-bit RGB photos compared in L*u*v*, RGB or grey.
- :mod:`srgsegment.dask`: many frames or files on a Dask cluster (needs Dask).
"""

from ._core import version as __version__
from ._grow import grow, segment

__all__ = ["grow", "segment", "__version__"]
