"""Argument handling for the native entries: dtypes, axes, shapes and values are
checked and converted here, so that the extension receives only arrays laid out
as the engine reads them."""

import operator

import numpy as np

from . import _core

_MAX_INT32 = 2**31 - 1
_ENGINE_DTYPES = (np.dtype(np.uint8), np.dtype(np.uint16), np.dtype(np.float32))
# Marker and label dtypes the engine reads and writes as they are.
_LABEL_DTYPES = (np.dtype(np.int32), np.dtype(np.uint32), np.dtype(np.uint16), np.dtype(np.uint8))
_SPACES = {"luv": 0, "rgb": 1, "gray": 2, "grey": 2}


def _as_array(value, name):
    """``value`` as an ndarray; anything numpy cannot read as numbers is a TypeError."""
    if isinstance(value, np.ndarray):
        array = value
    else:
        try:
            array = np.asarray(value)
        except (TypeError, ValueError) as error:
            raise TypeError(f"{name} must be array-like, got {type(value).__name__}: {error}") from None
    if array.dtype.kind in "OSUV":
        raise TypeError(f"{name} must be array-like with numeric values, got {type(value).__name__} "
                        f"(dtype {array.dtype})")
    return array


def _is_bool(value):
    return isinstance(value, (bool, np.bool_))


def _flag(value, name):
    if not _is_bool(value):
        raise TypeError(f"{name} must be True or False, got {type(value).__name__}")
    return bool(value)


def _planes_contiguous(array):
    """True when every (Y, X) plane of ``array`` is stored row after row with no gap."""
    height, width = array.shape[-2:]
    item = array.itemsize
    return (width <= 1 or array.strides[-1] == item) and (height <= 1 or array.strides[-2] == width * item)


def _native(dtype):
    return dtype.newbyteorder("=") if dtype.byteorder == ">" else dtype


def _integer(value, name, optional=True):
    """``value`` as an int; bools and non-integers are a TypeError naming ``name``."""
    if not _is_bool(value):
        try:
            return operator.index(value)
        except TypeError:
            pass
    allowed = "an integer or None" if optional else "an integer"
    raise TypeError(f"{name} must be {allowed}, got {type(value).__name__}")


def _channel_axis(channel_axis, ndim):
    """``channel_axis`` counted from the front (None stays None)."""
    if channel_axis is None:
        return None
    axis = _integer(channel_axis, "channel_axis")
    if not -ndim <= axis < ndim:
        raise ValueError(f"channel_axis {axis} is out of range for an image of {ndim} axes")
    return axis % ndim


def _check_image_dtype(dtype):
    kind = dtype.kind
    if kind == "b":
        raise ValueError("image: bool images are not grown; pass grey levels (uint8, uint16, float32 or another "
                         "real dtype)")
    if kind == "c":
        raise ValueError(f"image: complex images are not grown (dtype {dtype}); pass a real part or magnitude")
    if kind not in "uif":
        raise ValueError(f"image: dtype {dtype} is not a real number type")


def _footprints():
    """The footprints (scikit-image's structuring elements) this library grows
    with: the faces and the full neighbourhood, in 2D and 3D."""
    faces2 = np.array([[0, 1, 0], [1, 1, 1], [0, 1, 0]], bool)
    faces3 = np.zeros((3, 3, 3), bool)
    faces3[1] = faces2
    faces3[0, 1, 1] = faces3[2, 1, 1] = True
    return {4: faces2, 8: np.ones((3, 3), bool), 6: faces3, 26: np.ones((3, 3, 3), bool)}


def _connectivity(connectivity, spatial_ndim):
    """The engine's neighbour count. Numbers: scikit-image's ranks (1 faces,
    2 or 3 full) or neighbour counts; 6 and 26 on a 2D image act as 4 and 8,
    as in the other doors. A footprint array: one of the four that mean 4, 8,
    6 and 26 neighbours."""
    if connectivity is None:
        return 8 if spatial_ndim == 2 else 26
    if (isinstance(connectivity, np.ndarray) and connectivity.ndim > 0) or \
            (isinstance(connectivity, (list, tuple)) and connectivity):
        footprint = np.asarray(connectivity)
        for count, want in _footprints().items():
            if footprint.shape == want.shape and footprint.dtype.kind in "biuf" and np.array_equal(footprint != 0, want):
                if footprint.ndim != spatial_ndim:
                    break
                return count
        raise ValueError(f"connectivity: a footprint of shape {footprint.shape} is none of the four this library "
                         f"grows with: the 3 x 3 cross (4 neighbours) or 3 x 3 ones (8) for a 2D image, the "
                         f"3 x 3 x 3 cross (6) or 3 x 3 x 3 ones (26) for a 3D image")
    value = _integer(connectivity, "connectivity")
    table = {1: 4, 4: 4, 2: 8, 8: 8, 6: 4, 26: 8} if spatial_ndim == 2 else {1: 6, 6: 6, 3: 26, 26: 26}
    if value not in table:
        allowed = ("1, 4 or 6 (faces), 2, 8 or 26 (full)" if spatial_ndim == 2 else "1 or 6 (faces), 3 or 26 (full)")
        raise ValueError(f"connectivity {value} does not apply to a {spatial_ndim}D image; use {allowed}, "
                         f"a footprint array, or None (full)")
    return table[value]


def _values(image, channel_axis):
    """The image as (Z, C, Y, X) of uint8, uint16 or float32, with each (Y, X)
    plane contiguous; a view of the caller's array when it already is one."""
    image = _as_array(image, "image")
    _check_image_dtype(image.dtype)
    axis = _channel_axis(channel_axis, image.ndim)
    spatial_ndim = image.ndim if axis is None else image.ndim - 1
    if spatial_ndim not in (2, 3):
        extra = " besides the channel axis" if axis is not None else ""
        raise ValueError(f"image: expected 2 or 3 spatial axes{extra}, got {spatial_ndim} (shape {image.shape})")
    # (Z, C, Y, X): a view; no data moves yet.
    if axis is None:
        view = image[np.newaxis, np.newaxis] if spatial_ndim == 2 else image[:, np.newaxis]
    else:
        view = np.moveaxis(image, axis, 0 if spatial_ndim == 2 else 1)
        if spatial_ndim == 2:
            view = view[np.newaxis]
    # Every size is checked from the shape, before anything is copied.
    _check_size(view.shape[:1] + view.shape[2:], view.shape[1])
    dtype = _native(image.dtype)
    target = dtype if dtype in _ENGINE_DTYPES else np.dtype(np.float32)
    if view.dtype == target and _planes_contiguous(view):
        return view, spatial_ndim
    return np.ascontiguousarray(view, dtype=target), spatial_ndim


def _check_size(spatial_shape, channels):
    """Refuses an image the engine cannot index: more than 2**31 - 1 voxels."""
    voxels = 1
    for n in spatial_shape:
        voxels *= int(n)
    if voxels > _MAX_INT32:
        raise ValueError(f"image: {voxels} voxels are more than the 2147483647 the engine takes")
    if channels > _MAX_INT32:
        raise ValueError(f"image: {channels} channels are more than the 2147483647 the engine takes")


def _index_text(name, shape, flat):
    """``name[i, j, k]``: the numpy index of flat position ``flat`` in C order."""
    return f"{name}[{', '.join(str(int(i)) for i in np.unravel_index(flat, shape))}]"


def _negative_markers(array):
    """The ValueError for the first negative marker in C order, or None."""
    if not array.size or array.min() >= 0:
        return None
    values = np.ravel(array)  # a copy only where the array is not contiguous: on this error path
    flat = int(np.argmax(values < 0))
    value = values[flat]
    return ValueError(f"markers: negative value {value} at {_index_text('markers', array.shape, flat)}; 0 is no "
                      f"seed and groups are k >= 1: give the background a group of its own "
                      f"(markers[markers == {value}] = markers.max() + 1)")


def _engine_error(error, marks):
    """The engine's refusal in this door's terms. Every argument was checked
    before the call, so it can only come from markers that another thread wrote
    since; the engine refuses before it writes anything, so they can be read
    again, in place or not."""
    text = str(error)
    if not text.startswith("srg::grow: "):
        return error  # the extension's own check, in this door's terms already
    negative = _negative_markers(marks)
    if negative is not None:
        return negative
    return ValueError(f"markers: changed while the image was grown ({text.split(': ', 1)[1]})")


def _spatial(value, name, shape):
    array = _as_array(value, name)
    if array.shape != shape:
        raise ValueError(f"{name}: shape {array.shape} differs from the image's spatial shape {shape}")
    return array


def _markers(markers, shape, dtype, high, native=()):
    """``markers`` as ``dtype`` with contiguous planes, or as they are when their
    dtype is one of `native` with contiguous planes; values from 0 to ``high``.
    Integers; whole-number floats and bools (True is group 1) are taken as the
    integers they equal."""
    if markers is None or isinstance(markers, (int, np.integer)) and not _is_bool(markers):
        raise TypeError(f"markers must be an array of seed labels (0 no seed, k >= 1 group k) of the image's "
                        f"spatial shape, got {markers!r}: this library grows from seeds you place and does not "
                        f"place seeds itself (scikit-image's watershed takes a count or None to place them)")
    array = _spatial(markers, "markers", shape)
    if array.dtype.kind == "b":
        array = array.view(np.uint8)
    elif array.dtype.kind == "f":
        values = np.ravel(array)
        bad = ~np.isfinite(values)
        bad |= values != np.floor(np.where(bad, 0, values))
        if bad.any():
            flat = int(np.argmax(bad))
            raise ValueError(f"markers: {values[flat]} at {_index_text('markers', array.shape, flat)} is not a whole "
                             f"number; markers hold group numbers")
    elif array.dtype.kind not in "ui":
        raise ValueError(f"markers must hold integers (0 no seed, k >= 1 group k), got dtype {array.dtype}")
    dtype = np.dtype(dtype)
    negative = _negative_markers(array)
    if negative is not None:
        raise negative
    # Values above `high` are looked for only where the dtype can hold them.
    can_exceed = array.dtype.kind == "f" or np.iinfo(array.dtype).max > high
    if can_exceed and array.size and array.max() > high:
        flat = int(np.argmax(np.ravel(array) > high))
        raise ValueError(f"markers: value {np.ravel(array)[flat]} at {_index_text('markers', array.shape, flat)} "
                         f"is above {high}, the largest group number here")
    if (array.dtype == dtype or array.dtype in native) and _planes_contiguous(array):
        return array
    return np.ascontiguousarray(array, dtype=dtype)


def _mask(mask, shape):
    """``mask`` as uint8 with contiguous planes, non-zero inside (floats
    included, as scikit-image reads a mask); a view when it is bool, uint8 or
    int8 already laid out so. A NaN is refused, naming its position."""
    if mask is None:
        return None
    array = _spatial(mask, "mask", shape)
    if array.dtype.kind not in "buif":
        raise ValueError(f"mask must be bool, integer or float (non-zero inside), got dtype {array.dtype}")
    if array.dtype.kind == "f":
        nan = np.isnan(np.ravel(array))
        if nan.any():
            flat = int(np.argmax(nan))
            raise ValueError(f"mask: NaN at {_index_text('mask', array.shape, flat)}; a mask is non-zero inside, "
                             f"zero outside")
    if array.itemsize == 1 and array.dtype.kind != "f" and _planes_contiguous(array):
        return array.view(np.uint8)
    return np.ascontiguousarray(array != 0).view(np.uint8)


def _label_dtype(dtype, out):
    """The labels' dtype: `out`'s, or `dtype` (int32 when neither is given)."""
    if out is not None:
        if dtype is not None:
            raise TypeError("give out or dtype, not both: the labels take out's dtype")
        return getattr(out, "dtype", np.dtype(np.int32))
    if dtype is None:
        return np.dtype(np.int32)
    try:
        chosen = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"dtype must be a numpy dtype, got {dtype!r}") from None
    if chosen not in _LABEL_DTYPES:
        raise ValueError(f"dtype {chosen} is not a label dtype: int32 (the default), uint32, uint16 or uint8")
    return chosen


def _check_groups_fit(marks, dtype, name):
    """Refuses a group that labels of `dtype` cannot hold, naming it, before anything is written."""
    if dtype.kind != "u" or dtype.itemsize >= 4 or not marks.size:
        return
    top = np.iinfo(dtype).max
    if marks.max() > top:
        flat = int(np.argmax(np.ravel(marks) > top))
        raise ValueError(f"markers: group {np.ravel(marks)[flat]} at {_index_text('markers', marks.shape, flat)} "
                         f"does not fit {name}'s dtype {dtype} (groups up to {top}); use uint32 or int32 labels")


def _out(out, shape, markers):
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array or None, got {type(out).__name__}")
    if out.dtype not in _LABEL_DTYPES or out.dtype.byteorder == ">":
        raise ValueError(f"out: dtype must be int32, uint32, uint16 or uint8 in native byte order, got {out.dtype}")
    if out.shape != shape:
        raise ValueError(f"out: shape {out.shape} differs from the image's spatial shape {shape}")
    if not out.flags.c_contiguous:
        raise ValueError("out must be C-contiguous")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    same = (markers.__array_interface__["data"][0] == out.__array_interface__["data"][0]
            and markers.strides == out.strides and markers.dtype == out.dtype)
    if not same and np.may_share_memory(out, markers):
        raise ValueError("out overlaps markers; it may be markers itself (in place) but no other view of them")
    return out


def grow(image, markers, *, connectivity=None, mask=None, boundaries=False, channel_axis=None, out=None,
         dtype=None):
    """Seeded region growing on a 2D or 3D image of one or more channels.

    One region grows from each group of seeds. At every step the region growth
    takes next, of all voxels that touch a region, the one whose value is
    nearest the mean of the region it touches; that region claims it and its
    mean is updated. Growth ends when every reachable voxel is claimed.

    Parameters
    ----------
    image : array_like, shape (Y, X) or (Z, Y, X), plus a channel axis if `channel_axis` names one
        The values. ``uint8``, ``uint16`` and ``float32`` are grown as they
        are, without a copy, when each (Y, X) plane of each channel is
        C-contiguous (channels before the spatial axes, as ImageJ stacks them,
        or no channel axis). Channels last, or planes with gaps between rows,
        are copied once into planes. Every other real dtype is converted to
        ``float32`` (a copy, rounded to nearest; byte-swapped ``uint16`` and
        ``float32`` become native without change of value). ``bool`` and
        complex images are refused.
    markers : array_like of int, the image's spatial shape
        0 is no seed; every value k >= 1 seeds group k (sparse numbers
        allowed). ``int32``, ``uint32``, ``uint16`` and ``uint8`` with
        contiguous planes are read where they lie; other integer dtypes are
        converted to int32.
        Floats that are whole numbers are taken as those integers (a value
        that is not, or NaN, is refused, naming its position: scikit-image
        would truncate it); a bool array seeds one group where it is True.
        Negative values are refused (scikit-image's tests seed the
        background with -1: give it a group of its own), and so are values
        above 2**31 - 1. Regions are taken in increasing group number, a
        region's seeds in storage order. An int or None (scikit-image's
        "place seeds for me") is a TypeError: seeds are yours to give.
    connectivity : int, ndarray or None, optional
        Which voxels touch. None (the default) is full connectivity: 8
        neighbours in 2D, 26 in 3D. Note that scikit-image's ``watershed``
        defaults to 1, faces only. In 2D: 1 or 4 (faces), 2 or 8 (full), and
        6 or 26, which act as 4 and 8 on one plane as in the library's other
        doors. In 3D: 1 or 6 (faces), 3 or 26 (full); rank 2 (18 neighbours)
        is not offered. A footprint array (scikit-image's structuring
        element) is taken when it is one of the four that mean 4, 8, 6 or 26
        neighbours: ``ndimage.generate_binary_structure(ndim, 1)`` or
        ``np.ones((3,) * ndim)``. The neighbour order decides ties and is
        fixed.
    mask : array_like of bool, int or float, the image's spatial shape, optional
        Non-zero inside, floats included, as scikit-image reads a mask; a NaN
        is refused, naming its position (scikit-image would count it inside).
        A voxel outside is never seeded, queued or labelled, and is no
        neighbour of anything; a seed on it is ignored. A mask that is
        non-zero everywhere gives the labels of no mask. ``bool``, ``uint8``
        and ``int8`` masks with contiguous planes are read in place.
    boundaries : bool, optional
        When True, a voxel that touches two regions is a boundary: no region
        claims it and growth does not pass through it.
    channel_axis : int or None, optional
        The axis of `image` that holds channels (negative counts from the
        end). With two or more channels a voxel's distance to a region is the
        sum of its channels' squared differences to the region's means.
    out : ndarray of int32, uint32, uint16 or uint8, the image's spatial shape, optional
        Where to write the labels, in its own dtype: writable and
        C-contiguous. May be `markers` itself when the markers are such an
        array (the labels then replace them, with no copy of either); no
        other view that overlaps the markers. When the call raises,
        a separate `out` holds zeros (the engine may have used it as working
        memory), and markers given as `out` hold the markers as they were.

    dtype : {int32, uint32, uint16, uint8}, optional
        The labels' dtype when `out` is not given (int32 by default). A
        group that the labels' dtype cannot hold is refused before anything
        is written.

    Returns
    -------
    labels : ndarray, the image's spatial shape
        k where region k claimed the voxel; 0 where no region reached it, for
        voxels outside the mask and for boundary voxels. `out` when given;
        int32 unless `out` or `dtype` says otherwise.

    Raises
    ------
    TypeError
        An argument is not array-like, or a keyword has the wrong type.
    ValueError
        A wrong number of axes, shape, dtype or value; the message names the
        argument, and a value's position as a numpy index (``markers[3, 1,
        2]``). Sizes are checked from the shapes, before anything is copied.
    MemoryError
        The engine ran out of memory.

    Notes
    -----
    The native work runs with the GIL released, so calls from several threads
    run in parallel. Another thread writing into `out` (or into `markers`
    grown in place) during the call gets wrong labels, never a crash.

    Images of ``int32``, ``int64``, ``uint32``, ``uint64`` and ``float64``
    are rounded to ``float32`` (nearest), so integers above 2**24 and
    doubles lose precision: values that differ only past float32's 24
    bits compare as equal. The results are exact: the same inputs give the same
    labels, bit for bit, on every run and from every entry of the library.

    Examples
    --------
    >>> import numpy as np
    >>> import srgsegment
    >>> image = np.array([[10, 10, 80, 80],
    ...                   [10, 12, 82, 80]], dtype=np.uint8)
    >>> markers = np.zeros(image.shape, dtype=np.int32)
    >>> markers[0, 0], markers[0, 3] = 1, 2
    >>> srgsegment.grow(image, markers)
    array([[1, 1, 2, 2],
           [1, 1, 2, 2]], dtype=int32)
    """
    values, spatial_ndim = _values(image, channel_axis)
    boundaries = _flag(boundaries, "boundaries")
    neighbours = _connectivity(connectivity, spatial_ndim)
    shape = values.shape[:1] + values.shape[2:] if spatial_ndim == 3 else values.shape[2:]
    marks = _markers(markers, shape, np.int32, _MAX_INT32, native=_LABEL_DTYPES)
    inside = _mask(mask, shape)
    label_dtype = _label_dtype(dtype, out)
    _check_groups_fit(marks, label_dtype, "out" if out is not None else "dtype")
    labels = np.empty(shape, dtype=label_dtype) if out is None else _out(out, shape, marks)
    if inside is not None and np.may_share_memory(inside, labels):
        raise ValueError("out overlaps mask")
    if values.shape[1] == 0:
        raise ValueError("image: the channel axis is empty; at least one channel is needed")
    if labels.size == 0:
        return labels
    try:
        if spatial_ndim == 2:
            _core.grow(values, marks[np.newaxis], None if inside is None else inside[np.newaxis],
                       labels[np.newaxis], neighbours, boundaries)
        else:
            _core.grow(values, marks, inside, labels, neighbours, boundaries)
    except ValueError as error:
        raise _engine_error(error, marks) from None
    return labels


def segment(rgb, markers, *, space="luv", boundaries=False, mask=None, out=None):
    """Seeded region growing on an 8-bit RGB photo.

    Each pixel is compared in the colour space `space`; otherwise the growth
    rule is that of :func:`grow` with 8 neighbours.

    Parameters
    ----------
    rgb : array_like of uint8, shape (H, W, 3)
        The photo, red, green and blue per pixel. Copied once when it is not
        C-contiguous.
    markers : array_like of int, shape (H, W)
        0 is no seed; every value k from 1 to 255 seeds group k. Values
        outside 0 to 255 are refused.
    space : {"luv", "rgb", "gray", "grey"}, optional
        ``"luv"`` (the default) compares CIE L*u*v* colours, ``"rgb"`` the
        red, green and blue values, ``"gray"`` (or ``"grey"``) their grey
        levels.
    boundaries : bool, optional
        When True, a pixel that touches two regions is a boundary: no region
        claims it and growth does not pass through it.
    mask : array_like of bool, int or float, shape (H, W), optional
        Non-zero inside; the rule of :func:`grow`.
    out : ndarray of int32, shape (H, W), optional
        Where to write the labels: writable and C-contiguous, as in
        :func:`grow`. It is written only once the labels are complete.

    Returns
    -------
    labels : ndarray of int32, shape (H, W)
        k where region k claimed the pixel; 0 where no region reached it,
        outside the mask and for boundary pixels. `out` when given.

    Raises
    ------
    TypeError
        An argument is not array-like, or a keyword has the wrong type.
    ValueError
        A wrong shape, dtype, value or colour space; the message names the
        argument.
    MemoryError
        The engine ran out of memory.

    Examples
    --------
    >>> import numpy as np
    >>> import srgsegment
    >>> rgb = np.zeros((2, 4, 3), dtype=np.uint8)
    >>> rgb[:, 2:] = (200, 30, 30)
    >>> markers = np.zeros((2, 4), dtype=np.uint8)
    >>> markers[0, 0], markers[1, 3] = 1, 2
    >>> srgsegment.segment(rgb, markers)
    array([[1, 1, 2, 2],
           [1, 1, 2, 2]], dtype=int32)
    """
    photo = _as_array(rgb, "rgb")
    if photo.ndim != 3 or photo.shape[2] != 3:
        raise ValueError(f"rgb: expected shape (H, W, 3), got {photo.shape}")
    if photo.dtype != np.uint8:
        raise ValueError(f"rgb: dtype must be uint8, got {photo.dtype}")
    if not isinstance(space, str):
        raise TypeError(f"space must be a string, got {type(space).__name__}")
    if space not in _SPACES:
        raise ValueError(f"space {space!r} is not one of 'luv', 'rgb', 'gray' (or 'grey')")
    boundaries = _flag(boundaries, "boundaries")
    shape = photo.shape[:2]
    if photo.size > _MAX_INT32:
        raise ValueError(f"rgb: {photo.size} samples are more than the 2147483647 the engine takes")
    photo = np.ascontiguousarray(photo)
    marks = _markers(markers, shape, np.uint8, 255)
    inside = _mask(mask, shape)
    labels = np.empty(shape, dtype=np.int32) if out is None else _out(out, shape, marks)
    if labels.size == 0:
        return labels
    _core.segment(photo, marks, inside, labels, _SPACES[space], boundaries)
    return labels
