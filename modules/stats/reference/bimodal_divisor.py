# The divisor that gives the bimodal shape (0.82 tanh(2.5 z) + 0.42 z) unit variance, checked in
# modules/stats/stats_test.cpp (StatsModule.ShapesKeepTheSetMeanAndSd).
# Run: /usr/bin/python3 modules/stats/reference/bimodal_divisor.py
import mpmath as mp

mp.mp.dps = 30
t2 = mp.quad(lambda z: mp.tanh(2.5 * z) ** 2 * mp.npdf(z), [-mp.inf, 0, mp.inf])
direct = mp.quad(lambda z: (0.82 * mp.tanh(2.5 * z) + 0.42 * z) ** 2 * mp.npdf(z), [-mp.inf, -2, 0, 2, mp.inf])
print("E[tanh(2.5Z)^2]   ", t2)
print("variance (formula)", 1.8984 - 1.0496 * t2)
print("variance (direct) ", direct)
print("divisor           ", mp.sqrt(direct))
