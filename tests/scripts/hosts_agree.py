"""One table of cases through the three hosts of the host library.

Usage: hosts_agree.py URL ZYT   (zyt serve runs at URL; ZYT is the program)

Each case is a body of POST /api/calc; the same inputs go to `zyt calc
--json` as options and to zyt.calc() as arguments. A computed case must give
one document from all three (and what the case expects of it); a failed
material the same code, lines and plain reason; a refused input each host's
whole refusal text. The names users type (the host layer's case table) go
the same way, and a few mirrors and filters through `zyt mirror --json`,
/api/mirror and zyt.mirror() (and the filter's three).
"""
import json
import os
import pathlib
import subprocess
import sys
import warnings

import zyt

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import post_json  # noqa: E402

URL, ZYT = sys.argv[1].rstrip("/"), sys.argv[2]
# The server cuts its database directory from the texts it sends.
DATA_DIR = os.path.join(os.environ["ZYT_DATA_DIR"], "")
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


# name, body, what is expected: {"doc": {path: value}} of a computed request,
# {"failed": (ierr, reason)} of a material that did not compute, or
# {"refused": (cli, api, python)} whole texts of an input each host refuses.
CASES = [
    ("default", {}, {"doc": {"code": "Si", "reflections.0.hkl": [4, 0, 0], "ierr": 0}}),
    ("hexagonal short form 0003", {"code": "Sapphire", "hkl": ["0003"]},
     {"doc": {"reflections.0.hkl": [0, 0, 3], "reflections.0.forbidden": True}}),
    ("four indices", {"code": "Sapphire", "hkl": [[1, 0, -1, 4]]}, {"doc": {"reflections.0.hkl": [1, 0, 4]}}),
    ("two reflections by energy", {"code": "GaAs", "hkl": [[1, 1, 1], [2, 2, 0]], "energy": 10},
     {"doc": {"energy": 10, "reflections.1.hkl": [2, 2, 0]}}),
    ("formula with density", {"code": "H2O", "rho": 1, "line": "Mo-Ka1"},
     {"doc": {"symmetry": 8, "symmetry_name": "** Amorphous **"}}),
    ("asymmetric cut", {"code": "Si", "hkl": ["1 1 1"], "energy": 8.048, "asym": 5},
     {"doc": {"asymmetry_angle": 5}}),
    ("pi flagged near 2theta = 90", {"code": "Si", "hkl": ["4 0 0"], "energy": 6.456986},
     {"doc": {"reflections.0.notes": ["pi: C|chih| below xi0: absorption outweighs the reflection"],
              "reflections.0.pi.note": "C|chih| below xi0: absorption outweighs the reflection"}}),
    ("near backscattering", {"code": "Si", "hkl": ["8 8 0"], "energy": 12.915},
     {"doc": {"reflections.0.bragg_angle": 90.0}}),
    ("one reflection absent", {"code": "Si", "hkl": [[1, 1, 1], [20, 0, 0]]},
     {"doc": {"ierr": 0, "reflections.1.ierr": 5, "reflections.0.error": None}}),
    ("overrides", {"code": "Si", "lattice": [5.44, 0, 0, 0, 0, 0], "occup": [0.98], "hkl": ["400"]},
     {"doc": {"lattice.0": 5.44}}),
    ("close names", {"code": "Sii"}, {"failed": (5, "unknown material 'Sii' (close names: Si)")}),
    ("formula without density", {"code": "H2O"},
     {"failed": (-2, "a chemical formula needs its density (g/cm^3)")}),
    ("code too long", {"code": "ABCDEFGHIJKLMNOPQRSTU"},
     {"refused": ("--code 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters",
                  "code: 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters",
                  "code 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters")}),
    ("third index", {"hkl": ["1120"]},
     {"refused": ("--hkl '1120': the third of four indices must be -(h+k)",
                  "hkl '1120': the third of four indices must be -(h+k)",
                  "hkl '1120': the third of four indices must be -(h+k)")}),
    ("energy below the atom data", {"energy": 0.05},
     {"refused": ("--energy: the energy 0.05 keV lies below 0.1 keV, beyond the atom data",
                  "energy: the energy 0.05 keV lies below 0.1 keV, beyond the atom data",
                  "energy: the energy 0.05 keV lies below 0.1 keV, beyond the atom data")}),
    ("asymmetry too large", {"code": "Si", "hkl": ["111"], "asym": 95},
     {"refused": ("--asym: the asymmetry angle must lie between -90 and 90 degrees",
                  "asym: the asymmetry angle must lie between -90 and 90 degrees",
                  "asym: the asymmetry angle must lie between -90 and 90 degrees")}),
    ("negative occupation", {"code": "Si", "occup": [-1]},
     {"refused": ("--occup: values must not be negative", "occup: values must not be negative",
                  "occup: values must not be negative")}),
]


# The names users type, from the case table of the host layer: each host
# takes the same code for them, with the same note.
NAMES = json.loads((pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "host" / "cases.json")
                   .read_text(encoding="utf-8"))["names"]
for case in NAMES:
    body = {"code": case["typed"]}
    if "code" in case:
        want = {"doc": {"code": case["code"], "notes": [case["note"]] if case["note"] else []}}
    elif case["ierr"] == -2:
        want = {"failed": (-2, "a chemical formula needs its density (g/cm^3)")}
    else:
        want = {"failed": (case["ierr"], case["reason"])}
    CASES.append((f"name {case['typed']!r}", body, want))


def cli_args(body):
    args = ["calc", "--json"]
    for key, value in body.items():
        if key == "hkl":
            for h in value:
                args += ["--hkl", h if isinstance(h, str) else ",".join(map(str, h))]
        elif isinstance(value, list):
            args += [f"--{key}", ",".join("" if v is None else str(v) for v in value)]
        else:
            args += [f"--{key}", str(value)]
    return args


def run_cli(body):
    p = subprocess.run([ZYT] + cli_args(body), capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr.splitlines()


def run_api(body, path="/api/calc"):
    return post_json(URL, path, body, timeout=30)


def run_python(body):
    """('doc', document) | ('failed', ZytError) | ('refused', text)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return "doc", zyt.calc(**body).as_dict()
        except zyt.ZytError as e:
            return "failed", e
        except ValueError as e:
            return "refused", str(e)


def at(doc, path):
    for part in path.split("."):
        doc = doc[int(part)] if isinstance(doc, list) else doc[part]
    return doc


for name, body, expect in CASES:
    rc, out, err = run_cli(body)
    status, api = run_api(body)
    kind, py = run_python(body)
    if "doc" in expect:
        if rc != 0 or status != 200 or kind != "doc":
            fail(f"{name}: cli {rc} {err[:2]}, api {status} {api.get('error')}, python {kind} {py}")
            continue
        cli = json.loads(out)
        if not cli == api == py:
            differ = sorted(k for k in set(cli) | set(api) | set(py)
                            if not cli.get(k) == api.get(k) == py.get(k))
            fail(f"{name}: the documents differ in {differ}")
        for path, value in expect["doc"].items():
            if at(cli, path) != value:
                fail(f"{name}: {path} is {at(cli, path)!r}, not {value!r}")
    elif "failed" in expect:
        ierr, reason = expect["failed"]
        cli = json.loads(out) if out else {}
        if rc != 1 or kind != "failed":
            fail(f"{name}: cli status {rc}, python {kind} {py}")
            continue
        if not (err[:1] == [f"zyt: {reason}"] and cli.get("reason") == api.get("reason") == py.reason == reason):
            fail(f"{name}: reasons cli {err[:1]} / {cli.get('reason')!r}, api {api.get('reason')!r}, "
                 f"python {py.reason!r}; expected {reason!r}")
        if not (cli.get("ierr") == api.get("ierr") == py.code == ierr):
            fail(f"{name}: codes cli {cli.get('ierr')}, api {api.get('ierr')}, python {py.code}; expected {ierr}")
        lines = [line.replace(DATA_DIR, "") for line in py.lines]
        if not (cli.get("messages") == py.lines and api.get("messages") == lines):
            fail(f"{name}: message lines differ: {cli.get('messages')} / {api.get('messages')} / {py.lines}")
    else:
        want_cli, want_api, want_py = expect["refused"]
        if rc != 2 or err[:1] != [f"zyt: {want_cli}"]:
            fail(f"{name}: cli status {rc}, {err[:1]}; expected 'zyt: {want_cli}'")
        if status != 400 or api != {"error": want_api}:
            fail(f"{name}: api {status} {api}; expected 400 {want_api!r}")
        if kind != "refused" or py != want_py:
            fail(f"{name}: python {kind} {py!r}; expected ValueError {want_py!r}")

# Mirrors and filters: the program's options, the body of the API and the
# Python call give one document.
OPTICS = [
    ("mirror", ["--code", "Pt", "--energy", "10", "--points", "41"], {"code": "Pt", "energy": 10, "points": 41}),
    ("mirror", ["--code", "Si", "--layer", "Rh,300,4", "--angle", "3", "--from", "5", "--to", "30", "--points", "11"],
     {"code": "Si", "layers": [{"code": "Rh", "thickness": 300, "roughness": 4}], "angle": 3, "from": 5, "to": 30,
      "points": 11}),
    ("filter", ["--filter", "Be,25", "--filter", "Kapton,50", "--energy", "8"],
     {"filters": [{"code": "Be", "thickness_um": 25}, {"code": "Kapton", "thickness_um": 50}], "energy": 8}),
]
for kind, options, body in OPTICS:
    p = subprocess.run([ZYT, kind, "--json"] + options, capture_output=True, text=True)
    status, api = run_api(body, "/api/" + kind)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        py = getattr(zyt, kind)(**body).as_dict()
    if p.returncode != 0 or status != 200 or not json.loads(p.stdout) == api == py:
        fail(f"{kind} {body}: cli {p.returncode}, api {status}: the documents differ")

print(f"{len(CASES) + len(OPTICS)} cases, {len(failures)} failed")
sys.exit(1 if failures else 0)
