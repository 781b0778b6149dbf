"""/api/curve and /api/reflections of `zyt serve`, against the zyt program.

Usage: web_curve.py URL ZYT   (the server is already running at URL)
"""
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import post_json  # noqa: E402

URL, ZYT = sys.argv[1].rstrip("/"), sys.argv[2]
failures = []


def post(path, body):
    return post_json(URL, path, body)


def program(*args):
    out = subprocess.run([ZYT, *args, "--json"], capture_output=True, text=True, check=False)
    return json.loads(out.stdout)


CURVES = [
    ({"code": "Si", "hkl": "3,3,3", "energy": 8.048},
     ["curve", "--code", "Si", "--hkl", "3,3,3", "--energy", "8.048"]),
    ({"code": "Si", "hkl": [1, 1, 1], "energy": 8.048, "asym": 5, "scan": "energy", "polarisation": "pi",
      "points": 2001},
     ["curve", "--code", "Si", "--hkl", "1,1,1", "--energy", "8.048", "--asym", "5", "--scan", "energy",
      "--polarisation", "pi", "--points", "2001"]),
    ({"code": "Si", "hkl": "2,2,0", "energy": 20, "geometry": "laue", "thickness_um": 100, "from": -30, "to": 30},
     ["curve", "--code", "Si", "--hkl", "2,2,0", "--energy", "20", "--geometry", "laue", "--thickness", "100",
      "--from", "-30", "--to", "30"]),
    ({"code": "Si", "hkl": "2,0,0"}, ["curve", "--code", "Si", "--hkl", "2,0,0"]),
]
for body, args in CURVES:
    status, doc = post("/api/curve", body)
    if status != 200 or doc != program(*args):
        failures.append("curve %s: status %d, differs from zyt %s" % (body, status, " ".join(args)))

status, doc = post("/api/reflections", {"code": "GaAs", "line": "Cu-Ka1", "sort": "strength"})
if status != 200 or doc != program("reflections", "--code", "GaAs", "--line", "Cu-Ka1", "--sort", "strength"):
    failures.append("reflections: status %d, differs from the program" % status)
status, doc = post("/api/reflections", {"code": "Si", "max_sin_theta_over_lambda": 0.4, "allowed_only": True})
if status != 200 or doc["min_d_spacing"] != 1.25 or any(r["forbidden"] for r in doc["reflections"]):
    failures.append("reflections with limits: %d %s" % (status, doc.get("min_d_spacing")))

BAD = [
    ("/api/curve", {"code": "Si", "hkl": ["1,1,1", "2,2,0"]}, "hkl: a curve takes exactly one reflection"),
    ("/api/curve", {"code": "Si", "hkl": "1,1,1", "geometry": "sideways"}, "geometry: give bragg or laue"),
    ("/api/curve", {"code": "Si", "hkl": "2,2,0", "geometry": "laue"},
     "thickness_um: a Laue-case curve needs the thickness of the plate"),
    ("/api/curve", {"code": "Si", "hkl": "1,1,1", "points": 100000}, None),
    ("/api/curve", {"code": "Si", "hkl": "1,1,1", "from": 5}, "from and to go together"),
    ("/api/curve", {"code": "Si", "hkl": "1,1,1", "colour": "red"}, "unknown field 'colour'"),
    ("/api/reflections", {"code": "Si", "hkl": "1,1,1"}, None),
    ("/api/reflections", {"code": "Si", "sort": "size"}, "sort: give d, angle or strength"),
    ("/api/reflections", {"code": "Si", "allowed_only": 1}, "allowed_only: expected true or false"),
]
for path, body, error in BAD:
    status, doc = post(path, body)
    if status != 400 or (error is not None and doc.get("error") != error):
        failures.append("%s %s: %d %s" % (path, body, status, doc))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
