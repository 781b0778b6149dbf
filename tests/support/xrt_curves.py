"""python3-xrt's rocking curves, for comparison with ours.

reference: for each case prints its geometry, xrt's susceptibilities and
xrt's sigma and pi reflectivity on a grid of angle offsets from the Bragg
angle, one line per item, whitespace separated.
time N: prints xrt's seconds per call of get_amplitude for a curve of N
points, thick Bragg and a 10 um plate (both polarisations per call, as xrt
computes them).
"""
import sys
import time

import numpy as np
import xrt.backends.raycing.materials as rm

CH = 12398.419843320026  # eV Angstrom

CASES = [
    # name, hkl, energy eV, geometry, thickness mm (None: thick), range urad
    ("si111_thick", (1, 1, 1), 8048.0, "Bragg reflected", None, (-60, 120)),
    ("si111_10um", (1, 1, 1), 8048.0, "Bragg reflected", 0.01, (-60, 120)),
    ("si333_thick", (3, 3, 3), 8048.0, "Bragg reflected", None, (-20, 60)),
    ("si333_10um", (3, 3, 3), 8048.0, "Bragg reflected", 0.01, (-20, 60)),
    ("si220_laue_100um", (2, 2, 0), 20000.0, "Laue reflected", 0.1, (-30, 30)),
]
POINTS = 4001


def crystal(hkl, geom, t):
    return rm.CrystalSi(hkl=hkl, geom=geom, t=t)


def directions(geom, theta):
    if geom.startswith("Bragg"):
        return -np.sin(theta), np.sin(theta), np.sin(theta)
    return -np.cos(theta), -np.cos(theta), np.sin(theta)


def reference():
    for name, hkl, e, geom, t, (lo, hi) in CASES:
        si = crystal(hkl, geom, t)
        tb = si.get_Bragg_angle(e)
        off = np.linspace(lo, hi, POINTS)
        th = tb + off * 1e-6
        g0, gh, gH = directions(geom, th)
        cs, cp = si.get_amplitude(e, g0, gh, gH)
        _, _, _, chi0, chih, chih_ = si.get_F_chi(e, 0.5 / si.d)
        print("case", name, "laue" if geom.startswith("Laue") else "bragg",
              (t or 0) * 1e3, repr(CH / e), repr(si.d), lo, hi, POINTS)
        print("chi", *[repr(float(v)) for z in (chi0, chih, chih_) for v in (z.real, z.imag)])
        print("sigma", *["%.12g" % v for v in np.abs(cs) ** 2])
        print("pi", *["%.12g" % v for v in np.abs(cp) ** 2])


def timing(n):
    e = 8048.0
    for label, t in (("thick", None), ("plate", 0.01)):
        si = crystal((1, 1, 1), "Bragg reflected", t)
        tb = si.get_Bragg_angle(e)
        th = tb + np.linspace(-60e-6, 120e-6, n)
        g0, gh, gH = directions("Bragg", th)
        si.get_amplitude(e, g0, gh, gH)
        reps = max(3, int(2e6 // n))
        start = time.perf_counter()
        for _ in range(reps):
            si.get_amplitude(e, g0, gh, gH)
        print(label, (time.perf_counter() - start) / reps)


if __name__ == "__main__":
    if sys.argv[1] == "reference":
        reference()
    else:
        timing(int(sys.argv[2]))
