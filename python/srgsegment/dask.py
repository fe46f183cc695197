"""Many frames at once on Dask: lazy arrays of whole frames, files grown one task
each, and zarr stores that a rerun completes.

A frame (a 2D image or one 3D volume) is grown whole, since growth on part of it
would give other labels; the unit of parallel work is therefore the frame. The
same code runs on a laptop (threads, or a ``distributed.LocalCluster``) and on a
cluster of machines (``distributed.Client("tcp://scheduler:8786")``).

Needs Dask (Debian ``python3-dask``, ``python3-distributed``), zarr for
:func:`grow_to_zarr` and tifffile and Pillow for :func:`grow_files`;
``import srgsegment`` works without them.
"""

import itertools
import json
import os
import stat
import uuid
from pathlib import Path

import dask
import dask.array as da
import numpy as np

from . import _files, _grow

__all__ = ["grow", "grow_files", "grow_to_zarr"]

_LETTERS = "abcdefghijklmnopqrstuvwxyz"


def _frame_count(frame_axes, ndim):
    frame_axes = _grow._integer(frame_axes, "frame_axes", optional=False)
    if not 0 <= frame_axes <= ndim:
        raise ValueError(f"frame_axes {frame_axes} is out of range for an image of {ndim} axes")
    return frame_axes


def _layout(image, frame_axes, channel_axis):
    """The frame count, the channel axis (absolute, or None) and the spatial
    shape of one frame, checked as :func:`srgsegment.grow` checks a frame."""
    frames = _frame_count(frame_axes, image.ndim)
    channel_axis = _grow._channel_axis(channel_axis, image.ndim)
    if channel_axis is not None and channel_axis < frames:
        raise ValueError(f"channel_axis {channel_axis} is a frame axis (the first {frames} axes index frames)")
    spatial = tuple(n for axis, n in enumerate(image.shape) if axis >= frames and axis != channel_axis)
    if len(spatial) not in (2, 3):
        raise ValueError(f"image: a frame needs 2 or 3 spatial axes, got {len(spatial)} (shape {image.shape}, "
                         f"frame_axes={frames}, channel_axis={channel_axis})")
    _grow._check_image_dtype(image.dtype)
    return frames, channel_axis, spatial


def _inline_stores(array):
    """`array` with the on-disk arrays it reads (zarr, HDF5: small objects that
    open the data, held as one shared key by ``da.from_array``) written into
    each task that reads them. Otherwise every frame's task depends on that one
    key, and once its task group has a history in the scheduler (a second
    call with the same inputs) the tasks all go to the worker or two that hold
    it. In-memory arrays keep their key: inlined, they would be sent with
    every task."""
    from dask.core import istask
    from dask.optimization import inline

    graph = dict(array.__dask_graph__())
    stores = [key for key, value in graph.items()
              if isinstance(key, str) and key.startswith("original-") and not istask(value)
              and not isinstance(value, np.ndarray)]
    if not stores:
        return array
    graph = inline(graph, keys=stores, inline_constants=True)
    for key in stores:
        graph.pop(key, None)
    return da.Array(graph, array.name, array.chunks, meta=array._meta)


def _grow_block(image, markers, mask, frames, channel_axis, keywords):
    """Grows each frame of one block: a loop of srgsegment.grow."""
    labels = np.empty(markers.shape, np.int32)
    inner = None if channel_axis is None else channel_axis - frames
    for index in itertools.product(*(range(n) for n in markers.shape[:frames])):
        frame_mask = None if mask is None else mask[index]
        _grow.grow(image[index], markers[index], mask=frame_mask, channel_axis=inner, out=labels[index],
                   **keywords)
    return labels


def grow(image, markers, *, frame_axes=1, connectivity=None, mask=None, boundaries=False, channel_axis=None):
    """Seeded region growing of every frame of a stack, as a lazy dask array.

    Parameters
    ----------
    image : dask array or array_like (numpy, zarr: whatever ``dask.array.asarray`` takes)
        The first `frame_axes` axes index frames (time, position, a stack of
        2D images); the others, less the channel axis, are the 2 or 3 spatial
        axes of one frame.
    markers : dask array or array_like of int
        The frame axes and the spatial axes of `image`: seeds per frame, as in
        :func:`srgsegment.grow`.
    frame_axes : int, optional
        How many leading axes index frames (default 1; 0 is a single frame).
    connectivity, boundaries
        As in :func:`srgsegment.grow`, for every frame.
    mask : dask array or array_like of bool, int or float, optional
        The shape of `markers`, one mask per frame, or the spatial shape only,
        one mask for every frame. Non-zero inside, as in
        :func:`srgsegment.grow` (a NaN is refused).
    channel_axis : int or None, optional
        The axis of `image` (counted over all its axes) that holds channels;
        not a frame axis.

    Returns
    -------
    labels : dask array of int32, the shape of `markers`
        Each frame's labels equal those of :func:`srgsegment.grow` on that
        frame. Each block holds whole frames: the inputs are rechunked to one
        chunk along every spatial and channel axis where they are not so
        already (frames keep their chunking along the frame axes), so a block
        needs the memory of its frames whole.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import srgsegment.dask
    >>> frames = da.from_array(np.tile(np.uint8([[10, 10, 80, 80]]), (4, 2, 1)), chunks=(1, 2, 4))
    >>> seeds = np.zeros((4, 2, 4), np.int32)
    >>> seeds[:, 0, 0], seeds[:, 0, 3] = 1, 2
    >>> srgsegment.dask.grow(frames, seeds).compute()[3]
    array([[1, 1, 2, 2],
           [1, 1, 2, 2]], dtype=int32)
    """
    image = _inline_stores(da.asarray(image))
    markers = _inline_stores(da.asarray(markers))
    frames, channel_axis, spatial = _layout(image, frame_axes, channel_axis)
    frame_shape = image.shape[:frames]
    want = frame_shape + spatial
    if markers.shape != want:
        raise ValueError(f"markers: shape {markers.shape} differs from the image's frame and spatial shape {want}")
    if markers.dtype.kind not in "uibf":
        raise ValueError(f"markers must hold group numbers (0 no seed, k >= 1 group k), got dtype {markers.dtype}")
    keywords = {"connectivity": connectivity, "boundaries": _grow._flag(boundaries, "boundaries")}
    _grow._connectivity(connectivity, len(spatial))  # refused now, not at compute time
    if mask is not None:
        mask = _inline_stores(da.asarray(mask))
        if mask.shape == spatial and frames:
            # Whole along the spatial axes first: broadcast_to keeps the chunks it is given there.
            mask = da.broadcast_to(mask.rechunk(-1), want, chunks=markers.chunks[:frames] + tuple((n,) for n in spatial))
        elif mask.shape != want:
            raise ValueError(f"mask: shape {mask.shape} is neither the markers' {want} nor one frame's {spatial}")
        if mask.dtype.kind not in "buif":
            raise ValueError(f"mask must be bool, integer or float (non-zero inside), got dtype {mask.dtype}")
    # Whole frames in every block; frame axes as the image chunks them.
    image = image.rechunk({axis: -1 for axis in range(frames, image.ndim)})
    frame_chunks = image.chunks[:frames]
    whole = tuple((n,) for n in spatial)
    markers = markers.rechunk(frame_chunks + whole)
    if mask is not None:
        mask = mask.rechunk(frame_chunks + whole)
    image_index = _LETTERS[:image.ndim]
    label_index = "".join(c for axis, c in enumerate(image_index) if axis != channel_axis)
    arguments = [image, image_index, markers, label_index]
    arguments += [mask, label_index] if mask is not None else [None, None]
    return da.blockwise(_grow_block, label_index, *arguments, frames=frames, channel_axis=channel_axis,
                        keywords=keywords, dtype=np.int32, concatenate=True,
                        meta=np.empty((0,) * len(label_index), np.int32))


def _chunk_key(target):
    """The store key of a chunk of a zarr array, as a function of the chunk's
    index, by the format's rule: the array's path, then the indices joined by
    the dimension separator its metadata names (read once)."""
    prefix = target.path + "/" if target.path else ""
    separator = json.loads(bytes(target.store[prefix + ".zarray"])).get("dimension_separator") or "."
    return lambda index: prefix + separator.join(str(i) for i in index)


def grow_to_zarr(image, markers, store, *, frame_axes=1, connectivity=None, mask=None, boundaries=False,
                 channel_axis=None, overwrite=False):
    """Labels of every frame into a zarr array, resumable frame by frame.

    The array at `store` (a path or a zarr store) is ``int32`` of the markers'
    shape with one chunk per frame, written with ``write_empty_chunks=True``
    so that every finished frame has its chunk. A frame counts as done when
    its chunk exists (its key is in the store, whichever dimension separator
    the array uses); a run started again after a crash (or on a store some
    frames of which are done) computes only the missing frames. Chunks are
    written whole by zarr's store, under a temporary name then renamed for a
    directory store, so a killed task leaves no partial chunk. The work runs
    on the current Dask scheduler (a ``distributed.Client`` when one is
    active).

    Parameters
    ----------
    image, markers, frame_axes, connectivity, mask, boundaries, channel_axis
        As in :func:`grow`.
    store : str, path or zarr store
        Where the labels go. An existing array there must have the markers'
        shape, ``int32`` and one chunk per frame.
    overwrite : bool, optional
        When True, every frame is computed and written again. By default
        (False) finished frames are kept as they are, whatever the arguments
        of this call: a rerun with other seeds or options changes only the
        frames that were missing.

    Returns
    -------
    labels : zarr.Array
        The finished array.
    """
    import zarr

    overwrite = _grow._flag(overwrite, "overwrite")
    image = da.asarray(image)
    frames = _frame_count(frame_axes, image.ndim)
    # One frame per block, so that a frame's task computes that frame alone.
    image = image.rechunk({axis: 1 for axis in range(frames)})
    labels = grow(image, markers, frame_axes=frames, connectivity=connectivity, mask=mask,
                  boundaries=boundaries, channel_axis=channel_axis)
    chunks = (1,) * frames + labels.shape[frames:]
    if isinstance(store, (str, os.PathLike)):
        store = zarr.DirectoryStore(os.fspath(store))
    target = zarr.open_array(store, mode="a", shape=labels.shape, chunks=chunks, dtype=np.int32, fill_value=0,
                             write_empty_chunks=True)
    if target.shape != labels.shape or target.chunks != chunks or target.dtype != np.int32:
        raise ValueError(f"store: holds an array of shape {target.shape}, chunks {target.chunks}, dtype "
                         f"{target.dtype}; these labels need {labels.shape}, {chunks}, int32")
    spatial_zeros = (0,) * (labels.ndim - frames)
    key = _chunk_key(target)
    missing = [index for index in itertools.product(*(range(n) for n in labels.shape[:frames]))
               if overwrite or key(index + spatial_zeros) not in target.chunk_store]
    if missing:
        # One frame, one chunk: parallel writes never share a chunk, so no lock.
        regions = [tuple(slice(i, i + 1) for i in index) for index in missing]
        sources = [labels[region] for region in regions]
        da.store(sources, [target] * len(missing), regions=regions, lock=False)
    return target


# ---- files -------------------------------------------------------------------------------------------------------

_TEMPORARY = ".{name}.labels.tif.{tag}.tmp"


def _group_numbers(array, name):
    if array.dtype.kind == "f":
        if not np.isfinite(array).all() or (array != np.round(array)).any():
            raise ValueError(f"markers {name}: non-integer samples; markers hold group numbers")
        if array.min(initial=0) < 0 or array.max(initial=0) > 2**31 - 1:
            raise ValueError(f"markers {name}: group numbers must lie in 0 to 2147483647")
        return array.astype(np.int64)
    if array.dtype.kind not in "uib":
        raise ValueError(f"markers {name}: dtype {array.dtype} does not hold group numbers")
    return array


def _remove_temporaries(out, name):
    """Removes the temporaries of output NAME alone: names are matched exactly,
    never as a pattern (a name may hold ``*`` or ``[``)."""
    start, end = f".{name}.labels.tif.", ".tmp"
    try:
        entries = list(os.scandir(out))
    except FileNotFoundError:
        return
    for entry in entries:
        tag = entry.name[len(start):-len(end)] if entry.name.startswith(start) and entry.name.endswith(end) else ""
        if len(tag) == 32 and all(c in "0123456789abcdef" for c in tag):
            try:
                os.unlink(entry.path)
            except FileNotFoundError:
                pass


def _done(final):
    """True when the output is a regular labels file (done); False when nothing
    is there. Anything else in its place (a folder, a symlink, a FIFO) is that
    pair's failure, never taken as done."""
    try:
        mode = os.lstat(final).st_mode
    except FileNotFoundError:
        return False
    if stat.S_ISREG(mode):
        return True
    kind = "a symbolic link" if stat.S_ISLNK(mode) else "a folder" if stat.S_ISDIR(mode) else "not a regular file"
    raise _files.FileError(f"out {final.name}: {kind} is in the way of the labels file")


def _grow_file(pair, out, connectivity, boundaries):
    """One task: read, grow, write out/NAME.labels.tif by rename. Returns None,
    or the message of this pair's failure."""
    import tifffile

    try:
        if len(pair) not in (2, 3):
            raise ValueError("a pair is (image, markers) or (image, markers, mask)")
        image_path, markers_path = pair[0], pair[1]
        mask_path = pair[2] if len(pair) == 3 else None
        name = Path(image_path).stem
        final = Path(out) / f"{name}.labels.tif"
        if _done(final):
            return None
        _remove_temporaries(out, name)  # left by an earlier attempt of this task that died
        image = _files.read_grey(image_path, "image")
        if image.dtype not in (np.uint8, np.uint16, np.float32):
            raise ValueError(f"image {Path(image_path).name}: {image.dtype} samples; images are 8- or 16-bit grey, "
                             f"or 32-bit float TIFF pages")
        markers = _group_numbers(_files.read_grey(markers_path, "markers"), Path(markers_path).name)
        if markers.shape != image.shape:
            raise ValueError(f"markers {Path(markers_path).name}: {_describe(markers.shape)}, the image "
                             f"{_describe(image.shape)}")
        mask = None
        if mask_path is not None:
            mask = _files.read_grey(mask_path, "mask")
            if mask.shape != image.shape:
                raise ValueError(f"mask {Path(mask_path).name}: {_describe(mask.shape)}, the image "
                                 f"{_describe(image.shape)}")
        labels = _grow.grow(image, markers, connectivity=connectivity, mask=mask, boundaries=boundaries)
        top = int(labels.max(initial=0))
        labels = labels.astype(np.uint16 if top <= 65535 else np.uint32)
        temporary = Path(out) / _TEMPORARY.format(name=name, tag=uuid.uuid4().hex)
        try:
            tifffile.imwrite(temporary, labels, photometric="minisblack")
            os.replace(temporary, final)
        finally:
            if temporary.exists():
                temporary.unlink()
        return None
    except (ValueError, TypeError) as error:
        return _one_line(str(error))
    except Exception as error:  # unreadable files, a reader's own errors, memory: this pair's failure alone
        return _one_line(f"{type(error).__name__}: {error}")


def _one_line(message):
    return " ".join(message.split())


def _describe(shape):
    if len(shape) == 3:
        return f"{shape[0]} pages of {shape[2]} x {shape[1]}"
    return f"{shape[1]} x {shape[0]}"


def grow_files(pairs, out, *, client=None, connectivity=None, boundaries=False):
    """Grows many image files, one task per file, resumable and safe to retry.

    Parameters
    ----------
    pairs : iterable of (image, markers) or (image, markers, mask) paths
        Images: 8- or 16-bit grey PNG or TIFF, or a multi-page TIFF for a
        volume (32-bit float pages too). Markers and masks: grey images of the
        same size and page count; markers hold group numbers, masks are
        non-zero inside. A colour image is that pair's failure.
    out : str or path
        The folder for ``NAME.labels.tif``, NAME the image's file name without
        its extension: one page per plane, ``uint16`` when the largest group
        fits, else ``uint32``. Made if missing.
    client : distributed.Client, optional
        Where the tasks run. None: the current client when there is one, else
        threads of this process.
    connectivity, boundaries
        As in :func:`srgsegment.grow`.

    Returns
    -------
    failures : list of (pair, message)
        One line per pair that failed (unreadable, sizes differ, bad values);
        empty when all went well. A failing pair does not stop the others.

    Notes
    -----
    Each output is written under a temporary name in `out` and renamed, so a
    task that dies leaves no partial file; the task's retry, or the end of the
    run, removes temporaries of the pairs' names. A run started again skips
    every pair whose output exists, so it writes nothing that is done.
    """
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    pairs = [tuple(os.fspath(p) for p in pair) for pair in pairs]
    names = {}
    failures = []
    todo = []
    for pair in pairs:
        name = Path(pair[0]).stem if pair else ""
        if name in names:
            failures.append((pair, f"image {Path(pair[0]).name}: the same output name as {names[name][0]}"))
            continue
        names[name] = pair
        try:
            if not _done(out / f"{name}.labels.tif"):
                todo.append(pair)
        except _files.FileError as error:
            failures.append((pair, str(error)))
    keywords = {"connectivity": connectivity, "boundaries": _grow._flag(boundaries, "boundaries")}
    if client is None:
        try:
            from distributed import get_client
            client = get_client()
        except (ImportError, ValueError):
            client = None
    try:
        if client is None:
            messages = dask.compute(*[dask.delayed(_grow_file, pure=False)(pair, str(out), **keywords)
                                      for pair in todo], scheduler="threads")
        else:
            futures = client.map(_grow_file, todo, out=str(out), pure=False, **keywords)
            messages = []
            for pair, future in zip(todo, futures):
                try:
                    messages.append(future.result())
                except Exception as error:  # the task's worker died again and again
                    messages.append(_one_line(f"{type(error).__name__}: {error}"))
    finally:
        for name in names:
            _remove_temporaries(out, name)
    failures += [(pair, message) for pair, message in zip(todo, messages) if message]
    return failures
