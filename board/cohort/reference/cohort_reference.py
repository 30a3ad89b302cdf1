#!/usr/bin/python3
"""Independent recomputation of the cohort values pinned in cohort_test.cpp: SHA-256 of the stream
text gives four little-endian xoshiro256** words; normal draws are Wichura's AS 241 of
(top 53 bits + 0.5) * 2^-53; the timeline follows the cohort rules in plain Python doubles.
Python's exp and log are the C library's, not fdlibm's; for the pinned values they agree bit for
bit with the engine (a mismatch here would show as a failing pin, not pass silently)."""
import hashlib, math, struct

M = (1 << 64) - 1
def rotl(x, k): return ((x << k) | (x >> (64 - k))) & M

class Gen:
    def __init__(self, text):
        self.s = list(struct.unpack("<4Q", hashlib.sha256(text.encode()).digest()))
    def next(self):
        s = self.s
        r = (rotl((s[1] * 5) & M, 7) * 9) & M
        t = (s[1] << 17) & M
        s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t; s[3] = rotl(s[3], 45)
        return r
    def uniform(self): return (self.next() >> 11) * 2.0**-53
    def normal(self): return as241(((self.next() >> 11) + 0.5) * 2.0**-53)

def poly(cs, r):
    v = cs[0]
    for c in cs[1:]: v = v * r + c
    return v

def as241(p):
    q = p - 0.5
    if abs(q) <= 0.425:
        r = 0.180625 - q * q
        return q * poly([2509.0809287301226727, 33430.575583588128105, 67265.770927008700853,
                         45921.953931549871457, 13731.693765509461125, 1971.5909503065514427,
                         133.14166789178437745, 3.387132872796366608], r) / poly(
                        [5226.495278852545561, 28729.085735721942674, 39307.89580009271061,
                         21213.794301586595867, 5394.1960214247511077, 687.1870074920579083,
                         42.313330701600911252, 1.0], r)
    r = math.sqrt(-math.log(p if q < 0 else 1 - p))
    if r <= 5:
        r -= 1.6
        v = poly([7.7454501427834140764e-4, 0.0227238449892691845833, 0.24178072517745061177,
                  1.27045825245236838258, 3.64784832476320460504, 5.7694972214606914055,
                  4.6303378461565452959, 1.42343711074968357734], r) / poly(
                 [1.05075007164441684324e-9, 5.475938084995344946e-4, 0.0151986665636164571966,
                  0.14810397642748007459, 0.68976733498510000455, 1.6763848301838038494,
                  2.05319162663775882187, 1.0], r)
    else:
        r -= 5
        v = poly([2.01033439929228813265e-7, 2.71155556874348757815e-5, 0.0012426609473880784386,
                  0.026532189526576123093, 0.29656057182850489123, 1.7848265399172913358,
                  5.4637849111641143699, 6.6579046435011037772], r) / poly(
                 [2.04426310338993978564e-15, 1.4215117583164458887e-7, 1.8463183175100546818e-5,
                  7.868691311456132591e-4, 0.0148753612908506148525, 0.13692988092273580531,
                  0.59983220655588793769, 1.0], r)
    return -v if q < 0 else v

def latents(code, g, k):
    gen = Gen(f"tsy-cohort/1|{code}|{g}|{k}")
    a, b, c, d, f = (gen.normal() for _ in range(5))
    r = 0.0 if g == 0 else b
    v = a if g == 0 else 0.8 * a - 0.6 * r
    return dict(zBurden=a, zResponse=r, zNetLoad=v, zNecrosis=0.65 * v + math.sqrt(1 - 0.65 * 0.65) * c,
                zProlif=0.78 * v + math.sqrt(1 - 0.78 * 0.78) * d, zFrailty=0.76 * v + math.sqrt(1 - 0.76 * 0.76) * f)

def timeline(code, g, k, effect, s=7.0, cap=2000.0, last=90.0):
    z = latents(code, g, k)
    gen = Gen(f"tsy-cohort-time/1|{code}|{g}|{k}")
    o = gen.normal()
    q = min(max(gen.uniform(), 1e-6), 1 - 1e-6)
    base_v = max(22.0, 68 * math.exp(0.16 * z["zBurden"]))
    m = max(0.045, 0.112 * math.exp(0.14 * z["zBurden"]))
    h = 0.0 if g == 0 else (1 - min(1.6, effect)) * 0.135 + 0.022 * z["zResponse"]
    p = min(max(m - h, -0.085), 0.22)
    def volume(t):
        v0 = base_v * math.exp(m * min(t, s))
        if t <= s: return 4600 * v0 / (4600 + 0.18 * v0)
        v1 = v0 * math.exp(p * (t - s))
        return max(4.0, 4600 * v1 / (4600 + 0.22 * v1))
    humane = next((i / 2 for i in range(1, int(2 * last) + 1) if volume(i / 2) >= cap), None)
    x = 78 * math.exp(-0.34 * z["zFrailty"] - 0.18 * max(0.0, math.log(effect + 0.25)))
    death = round(2 * x * math.exp(0.72 * math.log(-math.log(q)))) / 2
    return dict(baselineWeightG=min(max(20.4 + 1.15 * o, 16.5), 25.5), baselineVolumeMm3=base_v,
                preTxGrowthPerDay=m, postTxGrowthPerDay=p, humaneEndpointDay=humane,
                spontaneousDay=death if 3 <= death <= last else None, volumeDay7=volume(7.0), volumeDay20=volume(20.0),
                weightDay20=max(13.5, min(max(20.4 + 1.15 * o, 16.5), 25.5) + 1.8 * (1 - math.exp(-0.035 * 20.0))
                                - max(0.0, (volume(20.0) - 600) / 1400) * (1.35 + 0.35 * max(-1.5, z["zFrailty"]))))

CODE = "CH-2026-8A1B"
for name, g, k in (("G1-M01", 0, 0), ("G2-M03", 1, 2)):
    print(name, {key: repr(v) for key, v in latents(CODE, g, k).items()})
# Group 1's default effect, max(0.15, 1 - 0.28 g).
for g, k, effect in ((0, 0, 1.0), (1, 2, max(0.15, 1 - 0.28 * 1))):
    print(f"timeline g={g} k={k}", {key: repr(v) for key, v in timeline(CODE, g, k, effect).items()})
