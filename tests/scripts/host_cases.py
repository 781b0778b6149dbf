"""The shared cases of tests/fixtures/host/cases.json through the zyt program
(calc --json, the report, scan, list --long) and the server's JSON API.

Usage: host_cases.py URL ZYT SRC   (the server is already running at URL)
"""
import csv
import io
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import post_json  # noqa: E402

URL, ZYT, SRC = sys.argv[1].rstrip("/"), sys.argv[2], sys.argv[3]
CASES = json.load(open(f"{SRC}/tests/fixtures/host/cases.json", encoding="utf-8"))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def cli(*args):
    p = subprocess.run([ZYT, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def api(path, body):
    status, doc = post_json(URL, path, body)
    check(status == 200, f"{path} {body}: HTTP {status}")
    return doc


def calc_both(body, args):
    """The JSON of zyt calc and of POST /api/calc for one request."""
    rc, out, err = cli("calc", "--json", *args)
    return json.loads(out), api("/api/calc", body), err


# ---- Names: as typed, then ignoring case, then the alias table -----------
for case in CASES["names"]:
    typed = case["typed"]
    mine, served, err = calc_both({"code": typed, "line": "Cu-Ka1"}, ["--code", typed, "--line", "Cu-Ka1"])
    for host, j in (("zyt calc", mine), ("/api/calc", served)):
        notes = [case["note"]] if case["note"] else []
        check(j.get("notes") == notes, f"{host} {typed!r}: notes {j.get('notes')}, expected {notes}")
        if "code" in case:
            check(j["ierr"] == 0 and j.get("code") == case["code"],
                  f"{host} {typed!r}: ierr {j['ierr']}, code {j.get('code')}, expected {case['code']}")
        else:
            check(j["ierr"] == case["ierr"], f"{host} {typed!r}: ierr {j['ierr']}, expected {case['ierr']}")
        if "reason" in case:
            check(j.get("reason", "").startswith(case["reason"]), f"{host} {typed!r}: reason {j.get('reason')}")
    note_line = f"zyt: note: {case['note']}"
    check((note_line in err.splitlines()) == bool(case["note"]), f"zyt calc {typed!r}: stderr {err!r}")

# A scan reads names as calc does.
rc, out, err = cli("scan", "--code", "kapton", "--from", "8", "--to", "9", "--points", "2")
check(rc == 0 and "zyt: note: kapton → Kapton" in err.splitlines(), f"zyt scan kapton: {rc} {err!r}")
got = api("/api/scan", {"code": "kapton", "from": 8, "to": 9, "points": 2})
check(got["ierr"] == 0 and got["code"] == "Kapton" and got["notes"] == ["kapton → Kapton"],
      f"/api/scan kapton: {str(got)[:300]}")

# ---- The standard crystal system beside the system's own name -----------
listed = json.loads(cli("list", "coord", "--long", "--json")[1])
by_code = {e["code"]: e for e in listed}
for case in CASES["crystal_systems"]:
    code = case["code"]
    mine, served, _ = calc_both({"code": code}, ["--code", code])
    for host, j in (("zyt calc", mine), ("/api/calc", served), ("zyt list", by_code[code])):
        check(j["symmetry_name"] == case["symmetry_name"] and j["crystal_system"] == case["crystal_system"],
              f"{host} {code}: {j['symmetry_name']} / {j.get('crystal_system')}")
    report = cli("calc", "--code", code)[1]
    check(re.search(rf"^  crystal system +{re.escape(case['crystal_system'])}$", report, re.M),
          f"zyt calc {code}: no crystal system line in\n{report}")

# ---- Common names in the listing; every alias names a code --------------
for case in CASES["common_names"]:
    check(by_code[case["code"]]["names"] == case["names"],
          f"zyt list --long {case['code']}: names {by_code[case['code']]['names']}")
long_text = cli("list", "coord", "--long")[1].splitlines()
check(any(re.match(r"^Si\s.*\ssilicon$", l) for l in long_text), "zyt list coord --long: no 'silicon' on the Si line")
codes = set(by_code)
for line in open(f"{SRC}/data/aliases.txt", encoding="utf-8"):
    words = line.split(";")[0].split()
    if not words:
        continue
    name, code = " ".join(words[:-1]), words[-1]
    check(len(words) >= 2 and code in codes, f"aliases.txt: '{line.strip()}' names no code of coord.zyt")
    # A name that is a code itself, but for case, would never be reached.
    check(not any(c.lower() == name.lower() for c in codes), f"aliases.txt: '{name}' is a code already")

# ---- A phase of pi is 1 in every host ------------------------------------
for case in CASES["phases"]:
    hkl = case["hkl"]
    args = ["--code", case["code"], "--line", case["line"], "--hkl", ",".join(map(str, hkl))]
    mine, served, _ = calc_both({"code": case["code"], "line": case["line"], "hkl": [hkl]}, args)
    for host, j in (("zyt calc", mine), ("/api/calc", served)):
        check(j["reflections"][0]["xrh_phase"] == case["xrh_phase"],
              f"{host} {case['code']} {hkl}: xrh_phase {j['reflections'][0]['xrh_phase']}")
    report = cli("calc", *args)[1]
    check(re.search(rf"^  \|xrh\|, phase/pi +\S+ +{re.escape(case['text'])}$", report, re.M),
          f"zyt calc {case['code']} {hkl}: report\n{report}")
    energy = mine["energy"]
    rows = list(csv.DictReader(io.StringIO(cli("scan", "--code", case["code"], "--hkl", ",".join(map(str, hkl)),
                                               "--from", str(energy), "--to", str(energy + 0.001),
                                               "--points", "2")[1])))
    tag = "_".join(map(str, hkl))
    check(rows and float(rows[0][f"xrh_phase_{tag}"]) == case["xrh_phase"], f"zyt scan {case['code']}: {rows[:1]}")
    got = api("/api/scan", {"code": case["code"], "hkl": [hkl], "from": energy, "to": energy + 0.001, "points": 2})
    check(got["reflections"][0]["xrh_phase"][0] == case["xrh_phase"], f"/api/scan {case['code']}: {str(got)[:300]}")

# ---- Scan energies without float noise -----------------------------------
s = CASES["scan_energies"]
args = ["--code", "Si", "--from", str(s["from"]), "--to", str(s["to"]), "--points", str(s["points"])]
text = cli("scan", *args)[1]
energies = [r["energy"] for r in csv.DictReader(io.StringIO(text))]
got = api("/api/scan", {"code": "Si", "from": s["from"], "to": s["to"], "points": s["points"]})
for i, want in s["at"].items():
    check(energies[int(i)] == want, f"zyt scan energy {i}: {energies[int(i)]}, expected {want}")
    check(repr(got["energy"][int(i)]) == want, f"/api/scan energy {i}: {got['energy'][int(i)]!r}")
noisy = [e for e in energies if len(e.replace(".", "")) > 6]
check(not noisy, f"zyt scan {s['from']}-{s['to']} keV in {s['points']} points: noisy energies {noisy[:5]}")

# ---- The nearest edge with the digits of the table -----------------------
for case in CASES["edges"]:
    args = ["--code", case["code"], "--energy", str(case["energy"])]
    report = cli("calc", *args)[1]
    line = f"  nearest edge           {case['edge_energy']} keV ({case['edge_element']})"
    check(line in report.splitlines(), f"zyt calc {' '.join(args)}: no line '{line}' in\n{report}")
    mine, served, _ = calc_both({"code": case["code"], "energy": case["energy"]}, args)
    for host, j in (("zyt calc --json", mine), ("/api/calc", served)):
        check(repr(j["edge_energy"]) == case["edge_energy"], f"{host} {case['code']}: edge {j['edge_energy']!r}")

if failures:
    sys.exit(1)
print("host cases: all checks passed")
