#!/usr/bin/python3
"""Reads a workbook with openpyxl and prints what a reader sees, as JSON: sheet names, every
cell that has a value or a style (value, number format, fill, font, left border) and the
column widths. The XLSX writer's tests compare this with what they wrote."""
import json
import math
import sys

import openpyxl


def colour(c):
    return c.rgb if c is not None and isinstance(c.rgb, str) else None


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None and not cell.has_style:
                    continue
                value = cell.value
                if isinstance(value, float) and not math.isfinite(value):
                    value = repr(value)
                cells[cell.coordinate] = {
                    "value": value,
                    "format": cell.number_format,
                    "fill": colour(cell.fill.fgColor) if cell.fill.fill_type == "solid" else None,
                    "bold": bool(cell.font.b),
                    "italic": bool(cell.font.i),
                    "strike": bool(cell.font.strike),
                    "size": cell.font.sz,
                    "font": cell.font.name,
                    "colour": colour(cell.font.color),
                    "border": cell.border.left.style,
                }
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
        sheets.append({"name": ws.title, "cells": cells, "widths": widths, "maxRow": ws.max_row})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
