#!/usr/bin/python3
"""The peer of bench_optics: python3-xrt's Multilayer.get_amplitude on a
40-period W/B4C multilayer on Si, 2000 grazing angles at 8 keV.

Prints one JSON line: the refractive indices xrt uses (so that the C++ side
computes the same stack with the same constants), the angles and xrt's
reflectivities. Then, for every line "run" on stdin, computes the curve
once and prints the seconds it took.
"""
import json
import sys
import time

import numpy as np
import xrt.backends.raycing.materials as rm

ENERGY_EV = 8000.0
POINTS = 2000
SIGMA = 3.0  # Angstrom, every interface


def main():
    w = rm.Material("W", rho=19.25)
    b4c = rm.Material(["B", "C"], quantities=[4, 1], rho=2.52)
    si = rm.Material("Si", rho=2.33)
    ml = rm.Multilayer(w, 12.0, b4c, 18.0, 40, si, idThickness=SIGMA)
    theta = np.linspace(0.5e-3, 60e-3, POINTS)
    sin_t = np.sin(theta)
    rs, rp = ml.get_amplitude(ENERGY_EV, sin_t)
    media = []
    for m in (w, b4c, si):
        n = complex(np.conjugate(m.get_refractive_index(ENERGY_EV)))
        media.append([1 - n.real, n.imag])
    print(json.dumps({"k": ENERGY_EV / rm.CHBAR, "sigma": SIGMA, "media": media,
                      "theta": theta.tolist(),
                      "rs": (np.abs(rs) ** 2).tolist(),
                      "rp": (np.abs(rp) ** 2).tolist()}), flush=True)
    for line in sys.stdin:
        if line.strip() != "run":
            break
        t0 = time.perf_counter()
        ml.get_amplitude(ENERGY_EV, sin_t)
        print(time.perf_counter() - t0, flush=True)


if __name__ == "__main__":
    main()
