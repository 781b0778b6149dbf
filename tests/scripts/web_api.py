"""The JSON API of `zyt serve` on loopback, against the zyt program itself.

Usage: web_api.py URL ZYT   (the server is already running at URL)

Every answer of POST /api/calc must be the document `zyt calc --json` prints
for the same inputs, with the database directory cut from its messages (a
remote client learns no path of the server); every listing the names of
`zyt list`, every scan the numbers of `zyt scan`; malformed requests get HTTP
400 with a JSON error.
A load test runs 2,000 mixed requests from 8 threads and checks each answer.
"""
import csv
import io
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

URL, ZYT = sys.argv[1].rstrip("/"), sys.argv[2]
# The database directory the program uses: files beside it, else the
# shipped share/zyt beside its bin/.
DATA_DIR = ZYT.rsplit("/", 1)[0] + "/"
if not os.path.exists(DATA_DIR + "coord.zyt"):
    DATA_DIR = os.path.realpath(DATA_DIR + "../share/zyt") + "/"
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def request(path, body=None, raw=None, content_type="application/json", timeout=30):
    """Returns (status, headers, parsed JSON or text)."""
    data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
    req = urllib.request.Request(URL + path, data=data)
    if data is not None:
        req.add_header("Content-Type", content_type)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            status, headers, payload = r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        status, headers, payload = e.code, e.headers, e.read()
    ctype = headers.get("Content-Type", "")
    text = payload.decode("utf-8", "replace")
    return status, headers, json.loads(text) if ctype.startswith("application/json") else text


def hide_dir(doc):
    """The document with the database directory cut from every text."""
    if isinstance(doc, str):
        return doc.replace(DATA_DIR, "")
    if isinstance(doc, list):
        return [hide_dir(v) for v in doc]
    if isinstance(doc, dict):
        return {k: hide_dir(v) for k, v in doc.items()}
    return doc


def cli(*args):
    """`zyt ARGS`: (exit status, stdout)."""
    p = subprocess.run([ZYT, *args], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout


# --- the page ---------------------------------------------------------------
for path, ctype, marker in [("/", "text/html", "<form"), ("/index.html", "text/html", "<form"),
                            ("/style.css", "text/css", "{"), ("/app.js", "text/javascript", "fetch"),
                            ("/favicon.svg", "image/svg+xml", "<svg")]:
    status, headers, text = request(path)
    if status != 200 or not headers.get("Content-Type", "").startswith(ctype) or marker not in text:
        fail(f"GET {path}: {status} {headers.get('Content-Type')}")
    for h in ("Content-Security-Policy", "X-Content-Type-Options"):
        if h not in headers:
            fail(f"GET {path}: no {h} header")
status, _, body = request("/no/such/page")
if status != 404 or "error" not in body:
    fail(f"unknown path: {status} {body}")
# No client names a file: paths outside the page are not served.
for path in ("/../coord.zyt", "/coord.zyt", "/%2e%2e/%2e%2e/etc/passwd"):
    status, _, body = request(path)
    if status not in (400, 404):
        fail(f"GET {path}: {status}")

# --- listings ---------------------------------------------------------------
for file, keys in [("coord", {}), ("coord", {"ckey": 1}), ("coord", {"ckey": -1}),
                   ("coord", {"xkey": 1, "fkey": 1}), ("atom", {}), ("wave", {}), ("group", {})]:
    query = "&".join([f"file={file}"] + [f"{k}={v}" for k, v in keys.items()])
    status, _, body = request("/api/list?" + query)
    args = ["list", file] + [a for k, v in keys.items() for a in (f"--{k}", str(v))]
    rc, out = cli(*args)
    want = out.splitlines() if rc == 0 else None
    if status != 200 or body.get("file") != file:
        fail(f"list {query}: {status} {body}")
    elif rc == 0 and (body["ierr"] != 0 or body["names"] != want):
        fail(f"list {query}: {body['ierr']} {len(body['names'])} names, the CLI {len(want)}")
    elif rc != 0 and body["ierr"] == 0:
        fail(f"list {query}: the CLI failed, the server did not")
status, _, body = request("/api/list?file=coord&xkey=2")
if status != 200 or body.get("ierr") != 1 or body.get("messages") != ["Invalid Xkey= 2"]:
    fail(f"list with a bad key: {status} {body}")
for query in ["", "file=coord.zyt", "file=../coord", "file=/etc/passwd", "file=COORD",
              "file=coord&xkey=abc", "file=coord&xkey=1.5", "file=coord&xkey=99999999999",
              "file=coord&color=red", "file=coord&file=wave", "file=coord&ckey="]:
    status, _, body = request("/api/list?" + query)
    if status != 400 or not isinstance(body, dict) or "error" not in body:
        fail(f"list ?{query}: {status} {body}")

# The listing of coord names the symmetry codes as the library's messages do.
names = request("/api/list?file=coord")[2].get("symmetry_names")
if not isinstance(names, list) or len(names) != 8:
    fail(f"list coord: symmetry names {names}")
else:
    for code, name in enumerate(names, 1):
        material = "Graphite" if code == 1 else "Si"
        status, _, body = request("/api/calc", {"code": material, "symmetry": code})
        want = ["ZYT -- E R R O R:", "", f"Symmetry of structure <{material:<20}> - is not {name}"]
        if status != 200 or body.get("ierr") != 3 or body.get("messages") != want:
            fail(f"symmetry {code} named {name!r}: {status} {body}")

# --- calculations: the document of `zyt calc --json` ------------------------
amorphous = request("/api/list?file=coord&ckey=-1")[2]["names"]
CASES = [  # (body, the same request as zyt calc options)
    ({}, []),
    ({"code": "Si", "hkl": [[4, 0, 0]], "line": "Cu-Ka1"}, ["--code", "Si", "--hkl", "4,0,0", "--line", "Cu-Ka1"]),
    ({"code": "GaAs", "hkl": [[1, 1, 1], [2, 2, 0]], "energy": 10},
     ["--code", "GaAs", "--hkl", "1,1,1", "--hkl", "2,2,0", "--energy", "10"]),
    ({"code": "Graphite", "hkl": [[0, 0, 0, 2]]}, ["--code", "Graphite", "--hkl", "0,0,0,2"]),
    ({"code": "H2O", "rho": 1, "line": "Mo-Ka1"}, ["--code", "H2O", "--rho", "1", "--line", "Mo-Ka1"]),
    ({"code": "Si", "lattice": [5.4312], "occup": [0.98], "hkl": ["2,2,0"]},
     ["--code", "Si", "--lattice", "5.4312", "--occup", "0.98", "--hkl", "2,2,0"]),
    ({"code": "Ge", "hkl": ["400", [1, 1, 1]], "wave": 1.2}, ["--code", "Ge", "--hkl", "400", "--hkl", "1,1,1", "--wave", "1.2"]),
    ({"code": "Si", "mode": 0, "poisson": 0.28}, ["--code", "Si", "--mode", "0", "--poisson", "0.28"]),
    ({"code": "Cu", "hkl": [[1, 1, 1]], "lattice": [0, None, 0, 90], "mode": 2},
     ["--code", "Cu", "--hkl", "1,1,1", "--lattice", "0,,0,90", "--mode", "2"]),
    ({"code": amorphous[0], "hkl": [[1, 1, 1]]}, ["--code", amorphous[0], "--hkl", "1,1,1"]),
    # Failures of the request itself: HTTP 200 with the code and the lines.
    ({"code": "Xx"}, ["--code", "Xx"]),
    ({"code": "Si", "hkl": [[0, 0, 0]]}, ["--code", "Si", "--hkl", "0,0,0"]),
    ({"code": "Si", "symmetry": 2}, ["--code", "Si", "--symmetry", "2"]),
    ({"code": "H2O"}, ["--code", "H2O"]),
    ({"code": "Si", "hkl": [[9, 9, 9]], "line": "Cr-Ka1"}, ["--code", "Si", "--hkl", "9,9,9", "--line", "Cr-Ka1"]),
    ({"code": "Si", "line": "Xx-Ka9"}, ["--code", "Si", "--line", "Xx-Ka9"]),
    ({"code": "Sii"}, ["--code", "Sii"]),
    # One reflection that cannot exist does not sink the other; an
    # asymmetric cut; the energy as asked.
    ({"code": "Si", "hkl": [[1, 1, 1], [20, 0, 0], "2 0 0"], "energy": 8.048, "asym": 2},
     ["--code", "Si", "--hkl", "1,1,1", "--hkl", "20,0,0", "--hkl", "2 0 0", "--energy", "8.048",
      "--asym", "2"]),
    # At an absorption edge: the host's warning.
    ({"code": "Se", "energy": 12.66}, ["--code", "Se", "--energy", "12.66"]),
]
EXPECTED = []
for body, args in CASES:
    rc, out = cli("calc", "--json", *args)
    want = hide_dir(json.loads(out))
    EXPECTED.append(want)
    status, _, got = request("/api/calc", body)
    if status != 200 or got != want:
        fail(f"calc {body}: HTTP {status}, {json.dumps(got)[:300]}\n  CLI: {json.dumps(want)[:300]}")
    if (rc == 0) != (want["ierr"] == 0):
        fail(f"calc {args}: exit status {rc} with ierr {want['ierr']}")
if not any(DATA_DIR in json.dumps(json.loads(cli("calc", "--json", *a)[1])) for _, a in CASES):
    fail("no calc case names a database path, so none shows that it is hidden")
if EXPECTED[-1]["warnings"] != ["within 0.3 % of the Se K edge at 12.658 keV: near-edge structure is not modelled"]:
    fail(f"Se at 12.66 keV: warnings {EXPECTED[-1]['warnings']}")
if not any(w["ierr"] < 0 for w in EXPECTED) or not any(w["ierr"] > 0 for w in EXPECTED):
    fail("the calc cases lack an incomplete or a failed request")

BAD_CALC = [  # bodies that never reach the library
    ("[1, 2]", None), ('"Si"', None), ("{", None), ("", None),
    (None, {"cod": "Si"}),
    (None, {"code": "S" * 21}),
    (None, {"code": "Si\u0000"}),
    (None, {"code": 14}),
    (None, {"line": "Cu-Ka1x"}),
    (None, {"line": "   "}),
    (None, {"line": "Cu-Ka1", "wave": 1.5}),
    (None, {"wave": 1.5, "energy": 8}),
    (None, {"wave": -1}),
    (None, {"wave": 0}),
    (None, {"wave": "1.5"}),
    (None, {"energy": 1e39}),
    (None, {"energy": 0.05}),
    (None, {"wave": 200}),
    (None, {"asym": 90}),
    (None, {"asym": "5"}),
    (None, {"rho": -1}),
    (None, {"rho": True}),
    (None, {"hkl": [[1, 2]]}),
    (None, {"hkl": [[1, 2, "x"]]}),
    (None, {"hkl": [[1.5, 0, 0]]}),
    (None, {"hkl": [[2 ** 40, 0, 0]]}),
    (None, {"hkl": [[1, 1, 1, 1]]}),
    (None, {"hkl": "4,0,0"}),
    (None, {"hkl": [[1, 0, 0]] * 101}),
    (None, {"hkl": ["4;0;0"]}),
    (None, {"lattice": [1, 2, 3, 4, 5, 6, 7]}),
    (None, {"lattice": [-5.4]}),
    (None, {"symmetry": 9}),
    (None, {"symmetry": -1}),
    (None, {"mode": -1}),
    (None, {"code": "Ge", "mode": -1}),
    (None, {"mode": 3}),
    (None, {"mode": 5}),
    (None, {"mode": 6}),
    (None, {"elem": ["Siiii"]}),
    (None, {"elem": ["Si,O"]}),
    (None, {"elem": ["Si"] * 11}),
    (None, {"atoms": [1.5]}),
    (None, {"occup": [-0.5]}),
    (None, {"from": 5}),
]
for raw, body in BAD_CALC:
    status, _, got = request("/api/calc", body, raw=None if raw is None else raw.encode())
    if status != 400 or not isinstance(got, dict) or not got.get("error"):
        fail(f"calc {raw or body}: HTTP {status} {got}")
status, _, got = request("/api/calc", {"code": "Si"}, content_type="text/plain")
if status != 415:
    fail(f"calc as text/plain: {status}")
# An oversize body (web_attack.py tries more).
raw = b'{"code": "Si"' + b" " * (64 * 1024 + 1) + b"}"
status, _, got = request("/api/calc", raw=raw)
if status != 413 or "error" not in got:
    fail(f"calc with a {len(raw)}-byte body: {status} {got}")

# --- scans: the numbers of `zyt scan` -------------------------------------
def csv_rows(args):
    rc, out = cli("scan", *args)
    if rc != 0:
        fail(f"zyt scan {args}: exit status {rc}")
        return []
    return list(csv.DictReader(io.StringIO(out)))


def same_scan(body, args):
    status, _, got = request("/api/scan", body)
    rows = csv_rows(args)
    if status != 200 or got.get("ierr") != 0 or len(got.get("energy", [])) != len(rows):
        return fail(f"scan {body}: {status} {str(got)[:300]}")
    # One set of names: a JSON field is the CSV column of the same name.
    cols = ("energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy")
    refl = ("bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod", "xiq_phase")
    for i, row in enumerate(rows):
        for key in cols:
            if got[key][i] != float(row[key]):
                return fail(f"scan {body} point {i} {key}: {got[key][i]} vs CSV {row[key]}")
        if got["edge_element"][i] != row["edge_element"]:
            return fail(f"scan {body} point {i}: edge element {got['edge_element'][i]}")
        for r in got["reflections"]:
            tag = "_".join(str(h) for h in r["hkl"])
            for key in refl:
                cell = row[f"{key}_{tag}"]
                want = None if cell == "" else float(cell)
                if r[key][i] != want:
                    return fail(f"scan {body} point {i} {key} {tag}: {r[key][i]} vs CSV '{cell}'")
    return got


same_scan({"code": "Ge", "hkl": [[4, 0, 0], [2, 2, 0]], "from": 5, "to": 30, "points": 26},
          ["--code", "Ge", "--hkl", "4,0,0", "--hkl", "2,2,0", "--from", "5", "--to", "30", "--points", "26"])
got = same_scan({"code": "Si", "hkl": [[4, 0, 0]], "from": 1, "to": 10, "points": 19},
                ["--code", "Si", "--hkl", "4,0,0", "--from", "1", "--to", "10", "--points", "19"])
if got and None not in got["reflections"][0]["xrh_mod"]:
    fail("Si 400 from 1 keV: no point without the reflection")
if got and not any(e == 1.839 and el == "Si" for e, el in zip(got["edge_energy"], got["edge_element"])):
    fail("Si from 1 to 10 keV: the K edge is not the nearest edge anywhere")
# The Darwin width along a scan is the one of calc at that energy.
status, _, got = request("/api/scan", {"code": "Si", "hkl": [[4, 0, 0]], "from": 10, "to": 12,
                                       "points": 3, "asym": 3})
rc, out = cli("calc", "--json", "--code", "Si", "--hkl", "4,0,0", "--energy", "11", "--asym", "3")
one = json.loads(out)["reflections"][0]
if status != 200 or got["reflections"][0]["darwin_width_sigma_urad"][1] != one["sigma"]["darwin_width_urad"] \
        or got["reflections"][0]["darwin_width_pi_urad"][1] != one["pi"]["darwin_width_urad"] \
        or got["energy"] != [10, 11, 12]:
    fail(f"scan Darwin width: {status} {str(got)[:300]}")
same_scan({"code": "GaAs", "wave_from": 1.2, "wave_to": 1.0, "points": 5},
          ["--code", "GaAs", "--wave-from", "1.2", "--wave-to", "1.0", "--points", "5"])
status, _, got = request("/api/scan", {"code": "Xx", "from": 5, "to": 6, "points": 3})
if status != 200 or got.get("ierr") != 4 or not got.get("messages") or "keV" not in got.get("at", ""):
    fail(f"scan of an unknown material: {status} {got}")
for body in [{"code": "Si", "from": 5}, {"code": "Si", "from": 5, "to": 6, "wave_to": 1},
             {"code": "Si", "from": -1, "to": 6}, {"code": "Si", "from": 5, "to": 6, "points": 0},
             {"code": "Si", "from": 5, "to": 6, "points": 2001}, {"code": "Si"},
             {"code": "Si", "from": 5, "to": 6, "line": "Cu-Ka1"},
             {"code": "Si", "from": 1e-300, "to": 6}, {"code": "Si", "from": 5, "to": 6, "mode": 0}]:
    status, _, got = request("/api/scan", body)
    if status != 400 or "error" not in got:
        fail(f"scan {body}: {status} {got}")

# --- every answer says the version of the program ---------------------------
rc, out = cli("--version")
version = out.split()[-1] if rc == 0 else None
for path, body in [("/api/list?file=wave", None), ("/api/calc", {}), ("/api/calc", {"code": "Xx"}),
                   ("/api/scan", {"code": "Si", "from": 5, "to": 6, "points": 2})]:
    status, _, got = request(path, body)
    if status != 200 or version is None or got.get("version") != version:
        fail(f"{path} {body}: version {got.get('version')!r}, zyt --version {out!r}")

# --- a slow client holds nobody up -------------------------------------------
host, port = URL.split("//")[1].split(":")
slow = socket.create_connection((host, int(port)))
slow.sendall(b"POST /api/calc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
             b"Content-Length: 100\r\n\r\n{\"code\":")
start = time.monotonic()
status, _, got = request("/api/calc", {}, timeout=5)
if status != 200 or got != EXPECTED[0] or time.monotonic() - start > 2:
    fail(f"a request beside a slow client: {status} after {time.monotonic() - start:.1f} s")
slow.close()

# --- load: 8 clients, 2,000 requests, every answer checked --------------------
SCAN = ({"code": "Ge", "hkl": [[4, 0, 0]], "from": 10, "to": 12, "points": 15},
        ["--code", "Ge", "--hkl", "4,0,0", "--from", "10", "--to", "12", "--points", "15"])
scan_want = same_scan(*SCAN)
wave_names = request("/api/list?file=wave")[2]["names"]
THREADS, TOTAL = 8, 2000
errors = []
counts = [0] * THREADS


def client(t):
    for i in range(t, TOTAL, THREADS):
        kind = i % 10
        try:
            if kind == 7:
                status, _, got = request("/api/list?file=wave")
                ok = status == 200 and got["names"] == wave_names
            elif kind == 9:
                status, _, got = request("/api/scan", SCAN[0])
                ok = status == 200 and got == scan_want
            else:
                case = (i // 10 * 7 + kind) % len(CASES)
                status, _, got = request("/api/calc", CASES[case][0])
                ok = status == 200 and got == EXPECTED[case]
            if not ok:
                errors.append(f"request {i}: HTTP {status} {str(got)[:200]}")
        except Exception as e:  # a dropped connection is a failure too
            errors.append(f"request {i}: {e!r}")
        counts[t] += 1


start = time.monotonic()
threads = [threading.Thread(target=client, args=(t,)) for t in range(THREADS)]
for th in threads:
    th.start()
for th in threads:
    th.join(timeout=600)
if sum(counts) != TOTAL:
    fail(f"load: {sum(counts)} of {TOTAL} requests answered")
for e in errors[:10]:
    fail(f"load: {e}")
if errors:
    fail(f"load: {len(errors)} of {TOTAL} answers wrong")
print(f"load: {sum(counts)} requests from {THREADS} clients in {time.monotonic() - start:.1f} s")

if failures:
    print(f"web_api: {len(failures)} failures")
    sys.exit(1)
print("web_api: all checks passed")
