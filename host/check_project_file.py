#!/usr/bin/python3
"""Reads a simulation project file with Python's zipfile and numpy, independently of the
engine, checks its layout, and writes a copy whose stored parameters were edited.

usage: check_project_file.py PROJECT.tsyproj TAMPERED.tsyproj
"""
import json
import sys
import zipfile

import numpy

source, tampered = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(source) as z:
    names = z.namelist()
    assert names[:2] == ["project.json", "numeric/ds1/index.json"], names
    assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()), "not deflated"
    text = z.read("project.json").decode("utf-8")
    assert not text.endswith("\n"), "final line feed"
    assert text.startswith('{\n  "format": "tsyproj/1",\n  "app": {'), text[:60]
    project = json.loads(text)
    dataset = project["datasets"][0]
    assert project["activeDataset"] == dataset["id"] == "ds1"
    assert dataset["origin"] == "simulated" and len(dataset["numericHash"]) == 64
    index = json.loads(z.read("numeric/ds1/index.json"))
    assert names[2:] == ["numeric/ds1/" + layer["file"] for layer in index], names
    for layer in index:
        dtype = {"float32": "<f4", "float64": "<f8", "int32": "<i4"}[layer["dtype"]]
        assert layer["byteOrder"] == "little"
        values = numpy.frombuffer(z.read("numeric/ds1/" + layer["file"]), dtype=dtype)
        assert values.size == numpy.prod(layer["shape"]), layer
        assert numpy.isfinite(values).all(), layer["name"]
    entries = {name: z.read(name) for name in names}

dataset["params"]["spots"] = dataset["params"]["spots"] + 1
entries["project.json"] = json.dumps(project, ensure_ascii=False, indent=2).encode("utf-8")
with zipfile.ZipFile(tampered, "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        z.writestr(name, entries[name])
print("ok", len(index), "layers")
