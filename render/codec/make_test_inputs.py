#!/usr/bin/python3
"""Writes the decoder test files in test-inputs/ with PIL, tifffile and hand-built chunks.

Run with /usr/bin/python3 (Debian's PIL, numpy and tifffile). Each file is small; the tests
in image_decoder_test.cpp and tiff_decoder_test.cpp name what each one must give.
Files named crash-* or fooled-* are not made here: they are inputs that once broke a reader
and are kept exactly as found.
"""
import io
import os
import struct
import zlib

import numpy as np
import tifffile
from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test-inputs")


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(image, **options):
    buf = io.BytesIO()
    image.save(buf, "PNG", **options)
    return buf.getvalue()


def jpeg_bytes(image, **options):
    buf = io.BytesIO()
    image.save(buf, "JPEG", **options)
    return buf.getvalue()


def gradient_rgb(w, h):
    a = np.zeros((h, w, 3), dtype=np.uint8)
    a[..., 0] = (np.arange(w) * 255 // max(1, w - 1))[None, :]
    a[..., 1] = (np.arange(h) * 255 // max(1, h - 1))[:, None]
    a[..., 2] = 128
    return a


def tiff(entries, payload, big_endian=False):
    """Classic TIFF: header, one IFD at 8, then payload; entries are (tag, type, count, value bytes or int)."""
    e = ">" if big_endian else "<"
    ifd_size = 2 + 12 * len(entries) + 4
    head = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    body = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in sorted(entries):
        if isinstance(value, int):
            field = struct.pack(e + ("H" if kind == 3 else "I"), value).ljust(4, b"\0")
        else:
            field = value
        body += struct.pack(e + "HHI", tag, kind, count) + field
    body += struct.pack(e + "I", 0)
    assert len(head + body) == 8 + ifd_size
    return head + body + payload


def grey_tiff(width, height, data, extra=(), bits=8, compression=1, offset=None, count=None):
    start = 8 + 2 + 12 * (9 + len(extra)) + 4
    entries = [
        (256, 4, 1, width),
        (257, 4, 1, height),
        (258, 3, 1, bits),
        (259, 3, 1, compression),
        (262, 3, 1, 1),
        (273, 4, 1, start if offset is None else offset),
        (277, 3, 1, 1),
        (278, 4, 1, height),
        (279, 4, 1, len(data) if count is None else count),
    ]
    tags = {t for t, *_ in extra}
    entries = [x for x in entries if x[0] not in tags] + list(extra)
    return tiff(entries, data)


def main():
    os.makedirs(OUT, exist_ok=True)

    # PNG: a header claiming 10000 x 4001 pixels (40,010,000) and nothing else.
    sig = b"\x89PNG\r\n\x1a\n"
    write("png-oversized-header.png",
          sig + chunk(b"IHDR", struct.pack(">IIBBBBB", 10000, 4001, 8, 2, 0, 0, 0)) + chunk(b"IEND", b""))
    # PNG: 6000 x 6000 (within the limit) whose one IDAT holds a few bytes: refused before allocating.
    write("png-lying-header.png",
          sig + chunk(b"IHDR", struct.pack(">IIBBBBB", 6000, 6000, 8, 2, 0, 0, 0))
          + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    # PNG: a 16 x 16 gradient cut inside its IDAT.
    whole = png_bytes(Image.fromarray(gradient_rgb(16, 16)))
    write("png-truncated-idat.png", whole[: whole.index(b"IDAT") + 30])
    # PNG: 16-bit grey, 4 x 1: values 0, 257, 32896, 65535 scale to bytes 0, 1, 128, 255.
    grey16 = np.array([[0, 257, 32896, 65535]], dtype=np.uint16)
    write("png-grey16.png", png_bytes(Image.fromarray(grey16)))
    # PNG: palette of red, green, transparent blue, 3 x 1.
    pal = Image.new("P", (3, 1))
    pal.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255])
    pal.putdata([0, 1, 2])
    write("png-palette-trns.png", png_bytes(pal, transparency=bytes([255, 255, 0])))
    # PNG: Adam7-interlaced 9 x 9 gradient (same pixels as gradient_rgb(9, 9)).
    ihdr = struct.pack(">IIBBBBB", 9, 9, 8, 2, 0, 0, 1)
    a = gradient_rgb(9, 9)
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, 9, dy):
            xs = list(range(x0, 9, dx))
            if xs:
                raw += b"\0" + b"".join(bytes(a[y, x]) for x in xs)
    write("png-interlaced.png",
          sig + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    # PNG text: iTXt with a language tag and a translated keyword, a deflated iTXt, and a tEXt.
    one = png_bytes(Image.new("RGB", (1, 1), (255, 255, 255)))
    iend = one.index(b"IEND") - 4
    text = (chunk(b"iTXt", b"tsy:seed\0\0\0zh-CN\0\xe7\xa7\x8d\xe5\xad\x90\0QP-2026-7F3A")
            + chunk(b"iTXt", b"tsy:data_origin\0\1\0en\0\0" + zlib.compress(b"simulated"))
            + chunk(b"tEXt", b"Comment\0not read"))
    write("png-itxt-language.png", one[:iend] + text + one[iend:])

    # JPEG: grey, colour, progressive, Adobe CMYK, truncated, and a header claiming 8000 x 6000.
    write("jpeg-grey.jpg", jpeg_bytes(Image.new("L", (8, 8), 200), quality=95))
    rgb = Image.new("RGB", (16, 8), (200, 40, 90))
    write("jpeg-rgb.jpg", jpeg_bytes(rgb, quality=95, dpi=(300, 300)))
    write("jpeg-progressive.jpg", jpeg_bytes(Image.fromarray(gradient_rgb(24, 16)), quality=90, progressive=True))
    write("jpeg-cmyk.jpg", jpeg_bytes(Image.new("CMYK", (8, 8), (0, 255, 255, 0)), quality=95))
    full = jpeg_bytes(Image.fromarray(gradient_rgb(64, 64)), quality=90)
    write("jpeg-truncated.jpg", full[: len(full) * 2 // 3])
    big = bytearray(jpeg_bytes(Image.new("RGB", (8, 8), (10, 20, 30))))
    sof = big.index(b"\xff\xc0")
    big[sof + 5: sof + 9] = struct.pack(">HH", 6000, 8000)
    write("jpeg-oversized-header.jpg", bytes(big))

    # TIFF from tifffile: 16-bit RGB, Deflate with horizontal differencing, 5 x 6 pixels,
    # sample value (index * 97) % 65536 in row-major sample order.
    a16 = (np.arange(6 * 5 * 3).reshape(6, 5, 3) * 97 % 65536).astype("<u2")
    buf = io.BytesIO()
    tifffile.imwrite(buf, a16, photometric="rgb", compression="zlib", predictor=True, rowsperstrip=2)
    write("tiff-rgb16-deflate-predictor.tif", buf.getvalue())
    # The same as 8-bit grey, big-endian, uncompressed with differencing: value (index * 37) % 256.
    a8 = (np.arange(7 * 4) * 37 % 256).astype(np.uint8).reshape(4, 7)
    buf = io.BytesIO()
    tifffile.imwrite(buf, a8, byteorder=">", photometric="minisblack", compression="zlib", predictor=True)
    write("tiff-grey8-be-deflate-predictor.tif", buf.getvalue())

    # Hand-built TIFFs that the decoder must refuse or decline.
    px = bytes(range(16))
    write("tiff-lzw.tif", grey_tiff(4, 4, px, compression=5))
    write("tiff-bits12.tif", grey_tiff(4, 4, px, bits=12))
    write("tiff-signed.tif", grey_tiff(4, 4, px, extra=[(339, 3, 1, 2)]))
    write("tiff-float.tif", grey_tiff(2, 2, px, bits=16, extra=[(339, 3, 1, 3)]))
    write("tiff-palette.tif", grey_tiff(4, 4, px, extra=[(262, 3, 1, 3)]))
    write("tiff-planar.tif",
          grey_tiff(2, 2, bytes(12), extra=[(262, 3, 1, 2), (277, 3, 1, 3), (284, 3, 1, 2),
                                            (258, 3, 1, 8)]))
    write("tiff-float-predictor.tif", grey_tiff(4, 4, px, extra=[(317, 3, 1, 3)]))
    write("tiff-strip-out-of-bounds.tif", grey_tiff(4, 4, px, offset=100000))
    write("tiff-strip-count-too-long.tif", grey_tiff(4, 4, px, count=4096))
    write("tiff-short-strip.tif", grey_tiff(4, 4, px[:10]))
    write("tiff-oversized-header.tif", grey_tiff(10000, 4001, px))
    write("tiff-deflate-corrupt.tif", grey_tiff(4, 4, b"\x78\x9c\xff\xff\xff\xff\xff\xff", compression=8))
    write("tiff-ifd-out-of-range.tif", b"II*\0" + struct.pack("<I", 5000) + bytes(16))

    # For the structure reader: an IFD whose next offset points back at itself, an IFD whose
    # entry count promises more entries than the file holds, three IFDs sharing one large strip,
    # and a big-endian 16-bit grey image from tifffile (values 1000 * index + 7).
    loop = bytearray(grey_tiff(4, 4, px))
    loop[8 + 2 + 12 * 9: 8 + 2 + 12 * 9 + 4] = struct.pack("<I", 8)
    write("tiff-ifd-loop.tif", bytes(loop))
    cut = grey_tiff(4, 4, px)
    write("tiff-truncated-ifd.tif", cut[: 8 + 2 + 12 * 2 + 5])
    ifd = 2 + 12 * 5 + 4
    strip_at = 8 + 3 * ifd
    shared = b"II*\0" + struct.pack("<I", 8)
    for i in range(3):
        nxt = 8 + (i + 1) * ifd if i < 2 else 0
        shared += struct.pack("<H", 5)
        shared += struct.pack("<HHII", 256, 4, 1, 150) + struct.pack("<HHII", 257, 4, 1, 1)
        shared += struct.pack("<HHIHH", 258, 3, 1, 16, 0)
        shared += struct.pack("<HHII", 273, 4, 1, strip_at) + struct.pack("<HHII", 279, 4, 1, 300)
        shared += struct.pack("<I", nxt)
    write("tiff-shared-strips.tif", shared + bytes(300))
    buf = io.BytesIO()
    tifffile.imwrite(buf, (np.arange(6).reshape(2, 3) * 1000 + 7).astype(">u2"), byteorder=">",
                     photometric="minisblack")
    write("tiff-grey16-be.tif", buf.getvalue())


if __name__ == "__main__":
    main()
