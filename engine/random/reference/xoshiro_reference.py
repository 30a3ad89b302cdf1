#!/usr/bin/python3
"""xoshiro256** as published by Blackman and Vigna (xoshiro256starstar.c), transcribed
independently of the engine, for state {1, 2, 3, 4}. Prints the first outputs."""
M = (1 << 64) - 1

def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & M

def run(state, count):
    s = list(state)
    for _ in range(count):
        result = (rotl((s[1] * 5) & M, 7) * 9) & M
        t = (s[1] << 17) & M
        s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t
        s[3] = rotl(s[3], 45)
        yield result

for v in run([1, 2, 3, 4], 12):
    print(f"{v}ULL,")
