#!/usr/bin/python3
"""Reference values for digests_test.cpp, computed independently with hashlib and struct."""
import hashlib, struct

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"

def code_from_text(text):
    d = hashlib.sha256(text.encode()).digest()
    bits = int.from_bytes(d[:5], "big")
    chars = "".join(ALPHABET[(bits >> (35 - 5 * i)) & 31] for i in range(8))
    return chars[:4] + "-" + chars[4:]

print("codeFromText('abc') =", code_from_text("abc"))
print("codeFromText('') =", code_from_text(""))
sim = "\0".join(["tsy-sim/1.0", "foundation", "0.1.0", "FD-2026-0001", "p" * 64, "n" * 64])
print("checkCode =", code_from_text(sim))

def layer(name, tag, shape, data):
    return name.encode() + b"\0" + tag.encode() + b"\0" + "x".join(map(str, shape)).encode() + b"\0" + data

blob = layer("field", "f32", [2, 3], struct.pack("<6f", 0, 1.5, -2, 3.25, 1e-3, 7)) \
     + layer("counts", "i32", [4], struct.pack("<4i", 1, -2, 3, 2147483647)) \
     + layer("xs", "f64", [3], struct.pack("<3d", 0.1, 0.2, 0.3))
print("numericHash =", hashlib.sha256(blob).hexdigest())
print("valueSet(1,2,3,4) =", hashlib.sha256(b"1,2,3,4").hexdigest())
print("valueSet(0.1,2.5,-3,1e21) =", hashlib.sha256(b"-3,0.1,2.5,1e+21").hexdigest())
