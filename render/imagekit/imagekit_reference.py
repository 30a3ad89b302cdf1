#!/usr/bin/python3
"""Reference values for plane_filters_test.cpp: the plane operations written out in Python
doubles, with float32 storage between steps as the planes have, on a 7 x 5 test plane.

Run: /usr/bin/python3 imagekit_reference.py
"""
import math

import numpy as np

W, H = 7, 5


def plane():
    return [float(np.float32(((x * 3 + y * 5) % 7) / 6)) for y in range(H) for x in range(W)]


def f32(values):
    return [float(np.float32(v)) for v in values]


def kernel(sigma):
    r = max(1, math.ceil(3 * sigma))
    k = [math.exp(-(i * i) / (2 * sigma * sigma)) for i in range(-r, r + 1)]
    s = sum(k)
    return [v / s for v in k]


def blur(p, sx, sy):
    out = list(p)
    if sx >= 0.05:
        k, r = kernel(sx), len(kernel(sx)) // 2
        out = f32([sum(k[i + r] * out[y * W + min(max(x + i, 0), W - 1)] for i in range(-r, r + 1))
                   for y in range(H) for x in range(W)])
    if sy >= 0.05:
        k, r = kernel(sy), len(kernel(sy)) // 2
        out = f32([sum(k[i + r] * out[min(max(y + i, 0), H - 1) * W + x] for i in range(-r, r + 1))
                   for y in range(H) for x in range(W)])
    return out


def sample(p, x, y):
    x, y = min(max(x, 0), W - 1), min(max(y, 0), H - 1)
    x0, y0 = math.floor(x), math.floor(y)
    x1, y1 = min(x0 + 1, W - 1), min(y0 + 1, H - 1)
    tx, ty = x - x0, y - y0
    top = p[y0 * W + x0] + (p[y0 * W + x1] - p[y0 * W + x0]) * tx
    bottom = p[y1 * W + x0] + (p[y1 * W + x1] - p[y1 * W + x0]) * tx
    return top + (bottom - top) * ty


def defocus(p, d, w):
    a = blur(p, 0.44 * d, 0.44 * d)
    b = blur(a, 0.24 * d, 0.24 * d) if d >= 0.75 else a
    rho = 1.63 * d
    ring = [(math.cos(2 * math.pi * n / 12), math.sin(2 * math.pi * n / 12)) for n in range(12)]
    return f32([(1 - w) * a[y * W + x] + (w / 12) * sum(sample(b, x + rho * c, y + rho * s) for c, s in ring)
                for y in range(H) for x in range(W)])


def resample(p, nw, nh):
    def taps(n_from, n_to):
        out = []
        for i in range(n_to):
            pos = min(max((i + 0.5) * n_from / n_to - 0.5, 0), n_from - 1)
            lo = math.floor(pos)
            out.append((lo, min(lo + 1, n_from - 1), pos - lo))
        return out
    res = []
    for ylo, yhi, ty in taps(H, nh):
        for xlo, xhi, tx in taps(W, nw):
            top = p[ylo * W + xlo] + (p[ylo * W + xhi] - p[ylo * W + xlo]) * tx
            bottom = p[yhi * W + xlo] + (p[yhi * W + xhi] - p[yhi * W + xlo]) * tx
            res.append(top + (bottom - top) * ty)
    return f32(res)


def offset_vignette(p, s, ox, oy, aspect):
    cx, cy = (W - 1) * (0.5 + ox), (H - 1) * (0.5 + oy)
    q = 1 / max(0.5, 1 + aspect)
    ux, uy = max(abs(cx), abs(W - 1 - cx)), max(abs(cy), abs(H - 1 - cy)) * q
    k = 1 / (ux * ux + uy * uy)
    return f32([p[y * W + x] * max(0.05, 1 - s * ((x - cx) ** 2 + ((y - cy) * q) ** 2) * k)
                for y in range(H) for x in range(W)])


def show(name, values, picks=(1, 12, 17, 34)):
    print(f"{name}: sum {sum(values):.17g} samples " + " ".join(f"{values[i]:.9g}" for i in picks))


def main():
    p = plane()
    show("blur 1 / 0.6", blur(p, 1.0, 0.6))
    show("defocus 0.9 / 0.1", defocus(p, 0.9, 0.1))
    show("defocus 0.5 / 0.2", defocus(p, 0.5, 0.2))
    show("offset vignette 0.6, 0.1, -0.2, 0.3", offset_vignette(p, 0.6, 0.1, -0.2, 0.3))
    print("resample 3 x 4: " + " ".join(f"{v:.9g}" for v in resample(p, 3, 4)))


if __name__ == "__main__":
    main()
