"""Reading grey image files for srgsegment.dask.grow_files: PNG through Pillow,
TIFF through tifffile (or Pillow, for compressed pages without imagecodecs).
A file is read whole or refused: a path that is not a regular file is refused
without being opened, and a damaged file (cut short, a missing end, pages past
its end) is refused rather than read as what is left of it."""

import os
import stat
import struct
import zlib
from pathlib import Path

import numpy as np

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_TIFF_PHOTOMETRIC_WHITE_IS_ZERO = 0
_TIFF_PHOTOMETRIC_BLACK_IS_ZERO = 1


class FileError(ValueError):
    """A file that cannot be read as the role it has; the message is one line."""


def regular_file(path, role):
    """``path`` as a Path; refused, without opening it, unless it is a regular
    file (a FIFO or a device would block or never end)."""
    path = Path(path)
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        raise FileError(f"{role} {path.name}: no such file") from None
    if not stat.S_ISREG(mode):
        raise FileError(f"{role} {path.name}: not a regular file")
    return path


def _png_rows_bytes(width, height, depth, colour, interlace):
    """The length of a PNG's decompressed image data: filter byte plus packed
    samples per row, over the seven passes when interlaced."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if channels is None:
        return None
    bits = channels * depth

    def rows(w, h):
        return 0 if w == 0 or h == 0 else h * (1 + (w * bits + 7) // 8)

    if interlace == 0:
        return rows(width, height)
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    return sum(rows((width - x + dx - 1) // dx, (height - y + dy - 1) // dy) for x, y, dx, dy in passes)


def check_png(path, role):
    """Refuses a PNG whose chunks are damaged, that lacks its end chunk, or whose
    image data ends before its last row (Pillow would fill the rest with 0)."""
    data = path.read_bytes()
    if not data.startswith(_PNG_SIGNATURE):
        raise FileError(f"{role} {path.name}: not a PNG file")
    at, header, stream, ended = len(_PNG_SIGNATURE), None, zlib.decompressobj(), False
    produced = 0
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) < length or len(crc) < 4:
            raise FileError(f"{role} {path.name}: damaged PNG (cut inside its {kind.decode('latin-1')} chunk)")
        if zlib.crc32(kind + body) != struct.unpack(">I", crc)[0]:
            raise FileError(f"{role} {path.name}: damaged PNG (a bad checksum in its {kind.decode('latin-1')} chunk)")
        if kind == b"IHDR" and length >= 13:
            header = struct.unpack(">IIBBBBB", body[:13])
        elif kind == b"IDAT":
            try:
                # Counted in pieces, never held whole.
                chunk = stream.decompress(body, 1 << 20)
                while chunk:
                    produced += len(chunk)
                    chunk = stream.decompress(stream.unconsumed_tail, 1 << 20)
            except zlib.error:
                raise FileError(f"{role} {path.name}: damaged PNG (its image data does not decompress)") from None
        elif kind == b"IEND":
            ended = True
            break
        at += 12 + length
    if header is None:
        raise FileError(f"{role} {path.name}: damaged PNG (no header)")
    if not ended:
        raise FileError(f"{role} {path.name}: damaged PNG (no end chunk: the file is cut short)")
    width, height, depth, colour, _, _, interlace = header
    need = _png_rows_bytes(width, height, depth, colour, interlace)
    if need is not None and (produced < need or not stream.eof):
        raise FileError(f"{role} {path.name}: damaged PNG (its image data ends before its last row)")


def check_tiff(path, role):
    """Refuses a TIFF whose chain of pages, or whose pages' data, runs past the
    end of the file: a volume cut short, read as the pages that are left,
    would be grown as another volume. Returns the number of pages."""
    size = path.stat().st_size
    with open(path, "rb") as f:
        head = f.read(16)
        if len(head) < 8 or head[:2] not in (b"II", b"MM"):
            raise FileError(f"{role} {path.name}: not a TIFF file")
        order = "<" if head[:2] == b"II" else ">"
        magic = struct.unpack(order + "H", head[2:4])[0]
        if magic == 42:
            offset, count_size, entry, next_size = struct.unpack(order + "I", head[4:8])[0], 2, 12, 4
        elif magic == 43 and len(head) >= 16:
            offset, count_size, entry, next_size = struct.unpack(order + "Q", head[8:16])[0], 8, 20, 8
        else:
            raise FileError(f"{role} {path.name}: not a TIFF file")
        pages, seen = 0, set()
        while offset:
            if offset in seen:
                raise FileError(f"{role} {path.name}: damaged TIFF (its pages form a loop)")
            seen.add(offset)
            if offset + count_size > size:
                raise FileError(f"{role} {path.name}: damaged TIFF (page {pages + 1} starts past the end of the "
                                f"file: cut short?)")
            f.seek(offset)
            count = struct.unpack(order + ("H" if count_size == 2 else "Q"), f.read(count_size))[0]
            end = offset + count_size + count * entry + next_size
            if end > size:
                raise FileError(f"{role} {path.name}: damaged TIFF (page {pages + 1} ends past the end of the "
                                f"file: cut short?)")
            f.seek(offset + count_size + count * entry)
            offset = struct.unpack(order + ("I" if next_size == 4 else "Q"), f.read(next_size))[0]
            pages += 1
    if pages == 0:
        raise FileError(f"{role} {path.name}: no pages")
    return pages


def _tiff_pages(path, role):
    import tifffile

    pages_in_file = check_tiff(path, role)
    size = path.stat().st_size
    with tifffile.TiffFile(path) as tif:
        pages = list(tif.pages)
        if len(pages) != pages_in_file:
            raise FileError(f"{role} {path.name}: damaged TIFF ({len(pages)} of its {pages_in_file} pages read)")
        bits = set()
        for number, page in enumerate(pages, start=1):
            if page.samplesperpixel != 1 or page.photometric not in (_TIFF_PHOTOMETRIC_WHITE_IS_ZERO,
                                                                      _TIFF_PHOTOMETRIC_BLACK_IS_ZERO):
                raise FileError(f"{role} {path.name}: page {number} is a colour image; {role}s are grey images")
            if page.photometric == _TIFF_PHOTOMETRIC_WHITE_IS_ZERO:
                raise FileError(f"{role} {path.name}: page {number} is stored white-is-zero, which is not read; "
                                f"save it black-is-zero (min-is-black)")
            if any(o + n > size for o, n in zip(page.dataoffsets, page.databytecounts)):
                raise FileError(f"{role} {path.name}: damaged TIFF (page {number}'s data runs past the end of the "
                                f"file: cut short?)")
            bits.add((page.dtype.kind, page.dtype.itemsize) if page.dtype is not None else None)
        if len(bits) > 1:
            raise FileError(f"{role} {path.name}: pages of different sample types (8- and 16-bit, say); a volume's "
                            f"pages share one")
        if any(page.compression != 1 for page in pages):
            try:
                import imagecodecs  # noqa: F401
            except ImportError:
                return _pillow_pages(path, role, len(pages))
        return [page.asarray() for page in pages]


def _pillow_pages(path, role, count):
    """Compressed TIFF pages (LZW, Deflate, PackBits) through Pillow, which
    decodes them without imagecodecs."""
    from PIL import Image

    planes = []
    with Image.open(path) as picture:
        for number in range(count):
            picture.seek(number)
            if picture.mode not in ("L", "I;16", "I;16B", "I;16L", "I", "F", "1"):
                raise FileError(f"{role} {path.name}: page {number + 1} (mode {picture.mode}) is not read; "
                                f"install imagecodecs (pip install imagecodecs) to read it")
            planes.append(np.asarray(picture).copy())
    return planes


def read_grey(path, role):
    """A grey image file as (Y, X) or (pages, Y, X); colour is refused. Palette
    PNGs are read as their indices where `role` is markers (the command-line
    tool's label pictures are such), and refused otherwise."""
    path = regular_file(path, role)
    suffix = path.suffix.lower()
    if suffix in (".tif", ".tiff"):
        planes = _tiff_pages(path, role)
        if any(p.shape != planes[0].shape for p in planes) or planes[0].ndim != 2:
            raise FileError(f"{role} {path.name}: pages differ in size")
        return planes[0] if len(planes) == 1 else np.stack(planes)
    from PIL import Image

    if suffix == ".png":
        check_png(path, role)
    with Image.open(path) as picture:
        mode = picture.mode
        grey = ("L", "I;16", "I;16B", "I;16L", "I", "1") + (("P",) if role == "markers" else ())
        if mode not in grey:
            raise FileError(f"{role} {path.name}: a colour or palette image (mode {mode}); {role}s are grey images")
        array = np.asarray(picture)
    if mode == "I":  # 16-bit PNGs may open as 32-bit integers
        if array.min(initial=0) < 0 or array.max(initial=0) > 65535:
            raise FileError(f"{role} {path.name}: 32-bit integer samples; images are 8- or 16-bit grey")
        array = array.astype(np.uint16)
    return array
