#!/usr/bin/python3
"""Checks an export bundle the way other programs will read it.

Usage: check_export_bundle.py DIR LISTING
LISTING holds what `tessaly export` printed: one written file per line, in order. The
bundle must be PNG, one CSV per table, the workbook, the SVG, the manifest (in that order),
and pngcheck, xmllint, unzip, openpyxl and LibreOffice must accept its files; the manifest's
sizes and SHA-256 digests must match the files. Exits non-zero with the reason otherwise."""
import csv
import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile

import openpyxl


def fail(message):
    sys.exit("bundle check: " + message)


def run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        fail(" ".join(args) + " refused the file:\n" + done.stdout + done.stderr)
    return done.stdout


def main(folder, listing):
    with open(listing, encoding="utf-8") as f:
        written = [os.path.basename(line.strip()) for line in f if line.strip()]
    if len(written) < 5:
        fail("too few files: %r" % written)
    png, *tables, xlsx, svg, manifest_name = written
    if not png.startswith("SIM_") or not png.endswith(".png"):
        fail("the first file is not the SIM_ PNG: " + png)
    base = png[: -len(".png")]
    if not tables or not all(t.startswith(base + "_") and t.endswith(".csv") for t in tables):
        fail("the CSV files do not follow the PNG: %r" % tables)
    if (xlsx, svg, manifest_name) != (base + ".xlsx", base + ".svg", base + ".manifest.json"):
        fail("workbook, SVG and manifest out of order: %r" % written)
    path = lambda name: os.path.join(folder, name)

    with open(path(manifest_name), "rb") as f:
        raw = f.read()
    if not raw.endswith(b"}\n") or raw.startswith(b"\xef\xbb\xbf"):
        fail("the manifest must be JSON without a byte-order mark, ending in one line feed")
    manifest = json.loads(raw.decode("utf-8"))
    if manifest["format"] != "tsy-manifest/1" or manifest["dataOrigin"] != "simulated" or manifest["signature"] is not None:
        fail("manifest head: %r" % {k: manifest[k] for k in ("format", "dataOrigin", "signature")})
    if [e["name"] for e in manifest["files"]] != written[:-1]:
        fail("the manifest does not list the bundle in order (without itself)")
    for entry in manifest["files"]:
        with open(path(entry["name"]), "rb") as f:
            data = f.read()
        if len(data) != entry["bytes"] or hashlib.sha256(data).hexdigest() != entry["sha256"]:
            fail("size or SHA-256 of %s differs from the manifest" % entry["name"])
    sums = run(["/usr/bin/sha256sum"] + [path(e["name"]) for e in manifest["files"]])
    for line, entry in zip(sums.splitlines(), manifest["files"]):
        if line.split()[0] != entry["sha256"]:
            fail("sha256sum disagrees for " + entry["name"])

    keys = run(["/usr/bin/pngcheck", "-t", path(png)])
    for key in ("Title", "Description", "Software", "tsy:data_origin", "tsy:device_sn", "tsy:check_code"):
        if key not in keys:
            fail("pngcheck does not list " + key)
    run(["/usr/bin/xmllint", "--noout", path(svg)])

    for name in tables:
        with open(path(name), "rb") as f:
            data = f.read()
        if not data.startswith(b"\xef\xbb\xbf# data_origin=simulated") or not data.endswith(b"\r\n"):
            fail(name + " lacks its byte-order mark, comment line or final CRLF")
        rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
        if rows[1][-1] != "data_origin" or any(r[-1] != "simulated" for r in rows[2:]):
            fail(name + " has no data_origin column")

    run(["/usr/bin/unzip", "-tq", path(xlsx)])
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(path(xlsx)) as z:
            parts = [z.extract(n, os.path.join(scratch, "parts")) for n in z.namelist()]
        run(["/usr/bin/xmllint", "--noout"] + parts)
        book = openpyxl.load_workbook(path(xlsx))
        if book.sheetnames[-2:] != ["变更记录", "来源说明"] or len(book.sheetnames) != len(tables) + 2:
            fail("workbook sheets: %r" % book.sheetnames)
        source = [row[0] for row in book["来源说明"].iter_rows(values_only=True)]
        if source[0] != manifest["statement"] or "校验码：" + manifest["checkCode"] not in source:
            fail("the provenance sheet: %r" % source)
        first = book.worksheets[0]
        header = first["A4"] if first["A2"].value == "图例" else first["A3"]
        if first["A1"].font.i is not True or header.font.b is not True:
            fail("the first table sheet lacks its note and header looks")
        profile = "file://" + os.path.join(scratch, "profile")
        run(["/usr/bin/soffice", "--headless", "--norestore", "-env:UserInstallation=" + profile,
             "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", scratch, path(xlsx)])
        with open(os.path.join(scratch, base + ".csv"), encoding="utf-8") as f:
            if "模拟数据" not in f.read():
                fail("LibreOffice read the workbook without its statement")
    print("bundle ok: %d files" % len(written))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
