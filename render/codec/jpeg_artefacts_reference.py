#!/usr/bin/python3
"""Reference values for jpeg_artefacts_test.cpp: the JPEG artefact simulation written out
directly in Python doubles (same formulas, same order of blocks), on a 10 x 9 test image.

Run: /usr/bin/python3 jpeg_artefacts_reference.py
Prints, per mode, the sum of all output values and four sample values (17 significant digits).
"""
import math

LUMA = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
        14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA = [17, 18, 24, 47] + [99] * 4 + [18, 21, 26, 66] + [99] * 4 + [24, 26, 56] + [99] * 5 + [47, 66] + [99] * 46

W, H = 10, 9


def image():
    return [((x * 7 + y * 13 + c * 5) % 19) / 16 - 0.1 for y in range(H) for x in range(W) for c in range(3)]


def js_round(v):
    return math.floor(v + 0.5) if v != math.floor(v) + 0.5 else math.floor(v) + 1


def basis():
    return [[(math.sqrt(1 / 8) if k == 0 else math.sqrt(2 / 8)) * math.cos((2 * n + 1) * k * math.pi / 16)
             for n in range(8)] for k in range(8)]


B = basis()


def quantise(block, step):
    coef = [[sum(B[u][x] * B[v][y] * block[y * 8 + x] for y in range(8) for x in range(8)) for u in range(8)]
            for v in range(8)]
    q = [[js_round(coef[v][u] / step[v * 8 + u]) * step[v * 8 + u] for u in range(8)] for v in range(8)]
    return [sum(B[u][x] * B[v][y] * q[v][u] for v in range(8) for u in range(8)) for y in range(8) for x in range(8)]


def simulate(rgb, luma_step, chroma_step, clamp_input, subsample):
    out = list(rgb)
    for by in range(0, H, 8):
        for bx in range(0, W, 8):
            Y, Cb, Cr = [0.0] * 64, [0.0] * 64, [0.0] * 64
            for i in range(64):
                x, y = min(bx + i % 8, W - 1), min(by + i // 8, H - 1)
                r, g, b = (rgb[(y * W + x) * 3 + c] for c in range(3))
                if clamp_input:
                    r, g, b = (min(1.0, max(0.0, v)) for v in (r, g, b))
                r, g, b = r * 255, g * 255, b * 255
                Y[i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
                Cb[i] = -0.168736 * r - 0.331264 * g + 0.5 * b
                Cr[i] = 0.5 * r - 0.418688 * g - 0.081312 * b
            if subsample:
                for ch in (Cb, Cr):
                    for r0 in range(0, 8, 2):
                        for c0 in range(0, 8, 2):
                            i = r0 * 8 + c0
                            m = (ch[i] + ch[i + 1] + ch[i + 8] + ch[i + 9]) / 4
                            ch[i] = ch[i + 1] = ch[i + 8] = ch[i + 9] = m
            Y, Cb, Cr = quantise(Y, luma_step), quantise(Cb, chroma_step), quantise(Cr, chroma_step)
            for i in range(64):
                x, y = bx + i % 8, by + i // 8
                if x >= W or y >= H:
                    continue
                l = Y[i] + 128
                vals = ((l + 1.402 * Cr[i]) / 255, (l - 0.344136 * Cb[i] - 0.714136 * Cr[i]) / 255,
                        (l + 1.772 * Cb[i]) / 255)
                for c in range(3):
                    out[(y * W + x) * 3 + c] = min(1.0, max(0.0, vals[c]))
    return out


def main():
    import numpy as np  # only for float32 rounding of input and output, as the C++ side stores floats
    rgb = [float(np.float32(v)) for v in image()]
    s = 200 - 2 * 92
    modes = {
        "quality 92": ([min(255, max(1, t * s / 100)) for t in LUMA], [min(255, max(1, t * s / 100)) for t in CHROMA],
                       True, False),
        "preset 84": ([max(1, js_round(t * 0.64)) for t in LUMA], [max(1, js_round(t * 0.64)) for t in CHROMA],
                      False, True),
        "preset 92": ([max(1, js_round(t * 0.28)) for t in LUMA], [max(1, js_round(t * 0.28)) for t in CHROMA],
                      False, False),
    }
    for name, (ls, cs, clamp, sub) in modes.items():
        out = [float(np.float32(v)) for v in simulate(rgb, ls, cs, clamp, sub)]
        picks = [out[i] for i in (0, 100, 200, 269)]
        print(f"{name}: sum {sum(out):.17g} samples " + " ".join(f"{v:.9g}" for v in picks))


if __name__ == "__main__":
    main()
