#!/usr/bin/python3
"""Writes the lane tests' image files with tifffile and PIL (run with /usr/bin/python3).

blot16*.tif: a 64 x 40 16-bit grey blot on a flat background of 13107 (0.2). Four lanes of
16 columns; rows 15-24 of lane 1 hold 13107 + 6553, lane 2 13107 + 13106, lane 3 nothing and
lane 4 65535 (saturated). The same pixels are written uncompressed, Deflate, and Deflate with
horizontal differencing; blot8*.tif hold them at 8 bits (value >> 8), blot.png and blot.jpg as
8-bit RGB through PIL. sim-text*.png carry tsy:data_origin=simulated as PNG tEXt entries.
"""
import os

import numpy as np
import tifffile
from PIL import Image
from PIL.PngImagePlugin import PngInfo

OUT = os.path.dirname(os.path.abspath(__file__))

BACKGROUND = 13107
BANDS = [6553, 13106, 0, 65535 - BACKGROUND]


def blot16():
    pixels = np.full((40, 64), BACKGROUND, dtype=np.uint16)
    for lane, extra in enumerate(BANDS):
        pixels[15:25, lane * 16:(lane + 1) * 16] += np.uint16(extra)
    return pixels


def path(name):
    return os.path.join(OUT, name)


def main():
    g16 = blot16()
    g8 = (g16 >> 8).astype(np.uint8)
    tifffile.imwrite(path("blot16.tif"), g16, resolution=(300, 300), resolutionunit="INCH")
    tifffile.imwrite(path("blot16-deflate.tif"), g16, compression="zlib", rowsperstrip=7)
    tifffile.imwrite(path("blot16-deflate-predictor.tif"), g16, compression="zlib", predictor=True, byteorder=">")
    tifffile.imwrite(path("blot8.tif"), g8)
    tifffile.imwrite(path("blot8-deflate.tif"), g8, compression="zlib", predictor=True)
    rgb = np.stack([g8, g8, g8], axis=2)
    Image.fromarray(rgb, "RGB").save(path("blot.png"), dpi=(150, 150))
    Image.fromarray(rgb, "RGB").save(path("blot.jpg"), quality=95)

    for name, entries in [("sim-text-seed.png", {"tsy:data_origin": "simulated", "tsy:seed": "QP-2026-7F3A"}),
                          ("sim-text.png", {"tsy:data_origin": "simulated"}),
                          ("measured-text.png", {"tsy:data_origin": "measured", "tsy:seed": "QP-1"})]:
        info = PngInfo()
        for key, value in entries.items():
            info.add_text(key, value)
        Image.fromarray(rgb, "RGB").save(path(name), pnginfo=info)


if __name__ == "__main__":
    main()
