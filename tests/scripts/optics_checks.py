"""zyt mirror and zyt filter checked against xraydb, and their refusals."""
import json
import math
import os
import subprocess
import sys
import tempfile

import xraydb
import xraydb.xray

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import post_json  # noqa: E402

SRC, BUILD, URL = sys.argv[1], sys.argv[2], sys.argv[3].rstrip("/")
ZYT = os.path.abspath(os.path.join(BUILD, "bin", "zyt"))
FAILS = []
WORK = tempfile.mkdtemp()


def check(cond, what):
    if not cond:
        print("FAIL:", what)
        FAILS.append(what)


def zyt(*args, env=None):
    p = subprocess.run([ZYT, *args], capture_output=True, text=True, cwd=WORK,
                       env=env)
    return p.returncode, p.stdout, p.stderr


def doc(*args):
    code, out, err = zyt(*args, "--json")
    check(code == 0, f"{args}: exit {code}; {err}")
    return json.loads(out) if code == 0 else None


def mirrors():
    """Single mirrors, 5-30 keV, 1-8 mrad, with and without roughness: the
    program's curve against xraydb's mirror_reflectivity given the same
    delta and beta (xraydb's own are replaced by the program's)."""
    real = xraydb.xray.xray_delta_beta
    worst = 0
    try:
        for code, extra, formula in (("Pt", [], "Pt"), ("Rh", [], "Rh"), ("Si", [], "Si"),
                                     ("SiO2", ["--rho", "2.2"], "SiO2")):
            for kev in (5, 10, 20, 30):
                for sigma in (0, 5):
                    d = doc("mirror", "--code", code, *extra, "--energy", str(kev),
                            "--angle-from", "1", "--angle-to", "8", "--points", "15",
                            "--roughness", str(sigma))
                    if d is None:
                        continue
                    m = d["materials"][0]
                    xraydb.xray.xray_delta_beta = lambda *a, m=m: (m["delta"], m["beta"], 0)
                    theta = [a * 1e-3 for a in d["angle_mrad"]]
                    for pol in ("s", "p"):
                        ref = xraydb.mirror_reflectivity(formula, theta, kev * 1000, density=1,
                                                         roughness=sigma, polarization=pol)
                        for ours, theirs, a in zip(d["reflectivity_" + pol], ref, d["angle_mrad"]):
                            rel = abs(ours / theirs - 1)
                            worst = max(worst, rel)
                            check(rel < 0.01, f"{code} {kev} keV {a} mrad sigma {sigma} {pol}: "
                                              f"{ours} vs xraydb {theirs}")
    finally:
        xraydb.xray.xray_delta_beta = real
    print(f"mirror_reflectivity: largest relative difference {worst:.2e}")


def attenuation():
    """Total mass attenuation against material_mu (Elam on both sides)."""
    worst = 0
    for given, formula in (("Be,10", "Be"), ("C,10,2.2", "C"), ("Kapton,10", "C22H10N2O5"),
                          ("Al,10", "Al"), ("Si,10", "Si"), ("Cu,10", "Cu"), ("Pb,10", "Pb")):
        for kev in (5, 8, 20, 50):
            d = doc("filter", "--filter", given, "--energy", str(kev))
            if d is None:
                continue
            f = d["filters"][0]
            ref = xraydb.material_mu(formula, kev * 1000, density=1)
            rel = abs(f["mass_attenuation_cm2_g"] / ref - 1)
            worst = max(worst, rel)
            check(rel < 0.005, f"{given} at {kev} keV: {f['mass_attenuation_cm2_g']} vs material_mu {ref}")
            parts = f["photo_cm2_g"] + f["coherent_cm2_g"] + f["incoherent_cm2_g"]
            check(math.isclose(parts, f["mass_attenuation_cm2_g"], rel_tol=1e-12), f"{given}: parts sum")
            t = math.exp(-f["mass_attenuation_cm2_g"] * f["density"] * f["thickness_um"] * 1e-4)
            check(math.isclose(f["transmission"], t, rel_tol=1e-12), f"{given}: transmission")
            check(math.isclose(f["attenuation_length_um"],
                               1e4 / (f["mass_attenuation_cm2_g"] * f["density"]), rel_tol=1e-12),
                  f"{given}: attenuation length")
    print(f"material_mu: largest relative difference {worst:.2e}")


def reports():
    # The user's case: 25 um Be and 50 um Kapton at 8 keV lose 0.52 % and 4.3 %.
    d = doc("filter", "--filter", "Be,25", "--filter", "Kapton,50", "--energy", "8")
    be, kapton = d["filters"]
    check(abs((1 - be["transmission"]) * 100 - 0.52) < 0.01, f"Be: {1 - be['transmission']}")
    check(abs((1 - kapton["transmission"]) * 100 - 4.3) < 0.05, f"Kapton: {1 - kapton['transmission']}")
    check(math.isclose(d["transmission"], be["transmission"] * kapton["transmission"], rel_tol=1e-12),
          "stack transmission")
    # The photoabsorption length is the library's, as zyt calc reports it.
    c = doc("calc", "--code", "Be", "--energy", "8")
    check(math.isclose(c["photoabsorption_length_um"], be["photoabsorption_length_um"], rel_tol=1e-6),
          "photoabsorption length of calc and filter")
    check(math.isclose(c["attenuation_length_um"], be["attenuation_length_um"], rel_tol=1e-9),
          "attenuation length of calc and filter")
    check(c["attenuation_length_um"] < c["photoabsorption_length_um"], "Be: scattering shortens the length")
    # A curve marks the edges in range.
    d = doc("filter", "--filter", "Cu,10", "--filter", "Pb,1", "--from", "5", "--to", "20", "--points", "31")
    edges = [(e["element"], e["edge"]) for e in d["edges"]]
    check(edges == [("Cu", "K"), ("Pb", "L3"), ("Pb", "L2"), ("Pb", "L1")], f"edges {edges}")
    check(len(d["transmission"]) == 31 and len(d["filters"][1]["transmission"]) == 31, "curve lengths")
    # A mirror with no range: 0 to a few critical angles.
    d = doc("mirror", "--code", "Pt", "--energy", "10")
    crit = d["critical_angle_mrad"]
    check(d["angle_mrad"][0] == 0 and 2 * crit < d["angle_mrad"][-1] < 6 * crit,
          f"default range {d['angle_mrad'][0]}..{d['angle_mrad'][-1]}, critical {crit}")
    check(len(d["reflectivity"]) == len(d["reflectivity_s"]) == len(d["angle_mrad"]), "array lengths")
    # A multilayer: peaks where the corrected Bragg law puts them.
    d = doc("mirror", "--code", "Si", "--period", "W,12,3", "--period", "B4C,18,3", "--periods", "40",
            "--energy", "8")
    peaks = d["bragg_peaks"]
    check(len(peaks) == 3 and all(abs(p["angle_mrad"] / p["bragg_law_angle_mrad"] - 1) < 0.01 for p in peaks),
          f"peaks {peaks}")
    check(peaks and peaks[0]["reflectivity"] > 0.5, "first-order peak")
    # Against energy, in degrees.
    d = doc("mirror", "--code", "Rh", "--angle", "0.2", "--unit", "deg", "--from", "5", "--to", "30",
            "--points", "26")
    check(d["against"] == "energy" and abs(d["angle_mrad"] - 0.2 * math.pi / 180 * 1e3) < 1e-9, "degrees")
    check(d["critical_energy_kev"] and 10 < d["critical_energy_kev"] < 30, f"{d['critical_energy_kev']}")
    code, out, _ = zyt("mirror", "--code", "Pt", "--energy", "10", "--points", "3", "--csv")
    check(code == 0 and out.splitlines()[0] == "angle_mrad,reflectivity,reflectivity_s,reflectivity_p"
          and len(out.splitlines()) == 4, f"csv {out}")


def refusals():
    cases = [
        (["mirror", "--code", "Pt", "--energy", "10", "--layer", "Rh"], 2,
         "zyt: --layer 1: Rh is not CODE,THICKNESS[,ROUGHNESS[,RHO]]"),
        (["mirror", "--code", "Pt", "--energy", "10", "--layer", "Rh,-5"], 2,
         "zyt: layer 1: thickness (Angstrom): -5 is not between 0 and 1e+08"),
        (["mirror", "--code", "Pt", "--period", "W,10"], 2, "zyt: --period needs --periods"),
        (["mirror", "--code", "Pt", "--energy", "10", "--from", "5"], 2,
         "zyt: --from and --to are energies of a curve against energy: give --angle too"),
        (["mirror", "--code", "Pt", "--energy", "0.01"], 2,
         "zyt: energy: the energy 0.01 keV lies below 0.1 keV, beyond the atom data"),
        (["filter", "--filter", "Be,x"], 2, "zyt: --filter thickness: x is not a number"),
        (["filter", "--filter", "Be,1", "--energy", "8", "--from", "5"], 2,
         "zyt: give one energy or a range, not both"),
        (["filter", "--energy", "8"] + ["--filter", "Be,1"] * 21, 2, "zyt: at most 20 filters"),
        (["filter", "--filter", "H2O,10", "--energy", "8"], 1, None),
        (["mirror", "--code", "Unobtainium", "--energy", "8"], 1, None),
    ]
    for args, rc, line in cases:
        code, out, err = zyt(*args)
        check(code == rc, f"{args}: exit {code}, expected {rc}; {err}")
        if line:
            check(line in err.splitlines(), f"{args}: stderr lacks {line!r}: {err}")
    code, _, err = zyt("filter", "--filter", "H2O,10", "--energy", "8")
    check("zyt: filter 1 (H2O): the library refused the material (IERR -2)" in err.splitlines(), err)


def database_directories():
    """A database directory of one's own: without attenuation.json the
    shipped table serves; a damaged one there is refused by name."""
    db = os.path.join(WORK, "mydb")
    code, _, err = zyt("db", "init", db)
    check(code == 0, f"db init: {err}")
    code, out, err = zyt("--db", db, "filter", "--filter", "Be,25", "--energy", "8", "--json")
    check(code == 0 and json.loads(out)["filters"][0]["attenuation_length_um"] > 0, f"own db: {err}")
    with open(os.path.join(db, "attenuation.json"), "w") as f:
        f.write("{")
    code, out, err = zyt("--db", db, "filter", "--filter", "Be,25", "--energy", "8")
    check(code == 1 and f"zyt: {db}/attenuation.json: not a JSON document" in err.splitlines(),
          f"damaged table: {code} {err}")
    code, out, err = zyt("--db", db, "calc", "--code", "Be", "--energy", "8", "--json")
    check(code == 0 and json.loads(out)["attenuation_length_um"] is None, f"calc without table: {err}")


def post(path, body):
    return post_json(URL, path, body, timeout=30)


def api():
    """The endpoints answer with the commands' documents; what the commands
    refuse as usage is HTTP 400, what the library refuses HTTP 200 with its
    code and lines."""
    same = [
        ("/api/mirror", {"code": "Pt", "energy": 10},
         ["mirror", "--code", "Pt", "--energy", "10"]),
        ("/api/mirror", {"code": "Si", "layers": [{"code": "Rh", "thickness": 300, "roughness": 4}],
                         "roughness": 3, "angle": 0.2, "unit": "deg", "from": 5, "to": 30, "points": 11},
         ["mirror", "--code", "Si", "--layer", "Rh,300,4", "--roughness", "3", "--angle", "0.2",
          "--unit", "deg", "--from", "5", "--to", "30", "--points", "11"]),
        ("/api/mirror", {"code": "Si", "period": [{"code": "W", "thickness": 12, "roughness": 3},
                                                   {"code": "B4C", "thickness": 18, "roughness": 3}],
                         "periods": 40, "line": "Cu-Ka1", "points": 400},
         ["mirror", "--code", "Si", "--period", "W,12,3", "--period", "B4C,18,3", "--periods", "40",
          "--line", "Cu-Ka1", "--points", "400"]),
        ("/api/filter", {"filters": [{"code": "Be", "thickness_um": 25}, {"code": "H2O", "rho": 1,
                                                                           "thickness_um": 10}],
                         "energy": 8},
         ["filter", "--filter", "Be,25", "--filter", "H2O,10,1", "--energy", "8"]),
        ("/api/filter", {"filters": [{"code": "Cu", "thickness_um": 10}], "from": 5, "to": 20, "points": 16},
         ["filter", "--filter", "Cu,10", "--from", "5", "--to", "20", "--points", "16"]),
        ("/api/mirror", {"code": "Unobtainium", "energy": 8}, None),
    ]
    for path, body, args in same:
        status, got = post(path, body)
        check(status == 200, f"{path} {body}: HTTP {status} {got}")
        if args is None:
            check(got.get("ierr", 0) != 0 and got.get("messages"), f"{path} {body}: {got}")
            continue
        code, out, err = zyt(*args, "--json")
        check(code == 0 and json.loads(out) == got, f"{path} {body}: differs from zyt {' '.join(args)}")
    bad = [
        ("/api/mirror", {"code": "Pt", "energy": 10, "bogus": 1}, "unknown field 'bogus'"),
        ("/api/mirror", {"code": "Pt", "layers": [{"code": "Rh"}]}, "layers[0]: thickness missing"),
        ("/api/mirror", {"code": "Pt", "energy": 10, "points": 2001}, "points: at most 2000"),
        ("/api/mirror", {"code": "Pt", "energy": 10, "line": "Cu-Ka1"}, "give one of line, wave and energy"),
        ("/api/mirror", {"code": "Pt", "layers": [{"code": "Rh", "thickness": -1}], "energy": 10},
         "layer 1: thickness (Angstrom): -1 is not between 0 and 1e+08"),
        ("/api/filter", {"filters": []}, "no filter given"),
        ("/api/filter", {"filters": [{"code": "Be", "thickness_um": "x"}]},
         "thickness_um: expected a number, got string"),
        ("/api/filter", {"filters": [{"code": "A" * 21, "thickness_um": 1}]},
         "code: '" + "A" * 21 + "' is longer than 20 characters"),
    ]
    for path, body, error in bad:
        status, got = post(path, body)
        check(status == 400 and got == {"error": error}, f"{path} {body}: HTTP {status} {got}")


mirrors()
attenuation()
api()
reports()
refusals()
database_directories()
print(f"{len(FAILS)} failures" if FAILS else "ok")
sys.exit(1 if FAILS else 0)
