#!/usr/bin/python3
"""Opens a TIFF with tifffile and checks that it reads as OME with the expected series.

usage: check_ome_tiff.py FILE AXES SHAPE DTYPE XRES YRES PIXEL_SUM
  SHAPE is comma-separated (tifffile's squeezed series shape), XRES and YRES are pixels per
  centimetre as tifffile reports them, PIXEL_SUM is the sum of all samples.
Prints "ok" or the first mismatch and exits 1. Used by ome_tiff_test.cpp; run by hand the same way.
"""
import sys

import tifffile


def main(path, axes, shape, dtype, xres, yres, pixel_sum):
    with tifffile.TiffFile(path) as tif:
        checks = [
            ("is_ome", tif.is_ome, True),
            ("series count", len(tif.series), 1),
            ("axes", tif.series[0].axes, axes),
            ("shape", ",".join(str(n) for n in tif.series[0].shape), shape),
            ("dtype", str(tif.series[0].dtype), dtype),
            ("resolution unit", int(tif.pages[0].tags["ResolutionUnit"].value), 3),
            ("x resolution", tif.pages[0].tags["XResolution"].value[0] / tif.pages[0].tags["XResolution"].value[1],
             float(xres)),
            ("y resolution", tif.pages[0].tags["YResolution"].value[0] / tif.pages[0].tags["YResolution"].value[1],
             float(yres)),
            ("pixel sum", int(tif.series[0].asarray().astype("int64").sum()), int(pixel_sum)),
        ]
    for name, got, want in checks:
        if got != want:
            print(f"{name}: got {got!r}, want {want!r}")
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 8:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
