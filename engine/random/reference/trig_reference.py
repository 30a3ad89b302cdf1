#!/usr/bin/python3
"""The sine and cosine reduction and kernels in plain Python doubles (each operation rounded,
no fused multiply-add), for the residues pinned in dmath_test.cpp."""
import math

S = [-0.16666666666666632, 0.00833333333332249, -0.0001984126982985795, 2.7557313707070068e-6,
     -2.5050760253406863e-8, 1.58969099521155e-10]
C = [0.0416666666666666, -0.001388888888887411, 2.480158728947673e-5, -2.7557314351390663e-7,
     2.087572321298175e-9, -1.1359647557788195e-11]

def reduce(x):
    y = x * 0.6366197723675814
    k = math.floor(y)
    if y - k >= 0.5:
        k += 1
    return (x - k * 1.5707963267341256) - k * 6.077100506506192e-11, int(k) % 4

def s_kernel(r):
    z = r * r
    return r + (r * z) * (S[0] + z * (S[1] + z * (S[2] + z * (S[3] + z * (S[4] + z * S[5])))))

def c_kernel(r):
    z = r * r
    return (1 - 0.5 * z) + (z * z) * (C[0] + z * (C[1] + z * (C[2] + z * (C[3] + z * (C[4] + z * C[5])))))

def sin(x):
    r, q = reduce(x)
    return [s_kernel(r), c_kernel(r), -s_kernel(r), -c_kernel(r)][q]

def cos(x):
    r, q = reduce(x)
    return [c_kernel(r), -s_kernel(r), -c_kernel(r), s_kernel(r)][q]

for name, f, x in [("sin", sin, math.pi), ("cos", cos, math.pi / 2), ("sin", sin, 1e6),
                   ("cos", cos, -123.456), ("sin", sin, -2.5), ("cos", cos, 7.0)]:
    print(f"{{{name}, {x!r}, {f(x)!r}}}")
