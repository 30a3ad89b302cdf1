#!/usr/bin/python3
"""Independent derivation of a named stream: SHA-256(seed \\0 module \\0 version \\0 name) gives
four little-endian state words; prints the first xoshiro256** outputs and uniform() values."""
import hashlib, struct

M = (1 << 64) - 1
def rotl(x, k): return ((x << k) | (x >> (64 - k))) & M

def outputs(seed, module, version, name, count):
    digest = hashlib.sha256(b"\0".join(t.encode() for t in (seed, module, version, name))).digest()
    s = list(struct.unpack("<4Q", digest))
    for _ in range(count):
        r = (rotl((s[1] * 5) & M, 7) * 9) & M
        t = (s[1] << 17) & M
        s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t; s[3] = rotl(s[3], 45)
        yield r

for r in outputs("FD-2026-0001", "foundation", "0.1.0", "spot/3", 3):
    print(f"{r}ULL  uniform={(r >> 11) * 2.0**-53!r}")
