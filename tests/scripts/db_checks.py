#!/usr/bin/python3
"""Checks of the shipped database files that need no library.

  db_checks.py density SRC   every crystal of coord.zyt: the density of its
                             cell (atomic weights of atom.zyt) is within 1 %
                             of the published density on its first data line
  db_checks.py layout SRC    coord.zyt, wave.zyt and group.zyt follow the
                             record layouts that the readers and the lister's
                             detailed scan accept, every entry is complete
                             and docs/materials.md lists it

Only the standard library is used, so the checks run wherever Python does.
"""
import math
import os
import re
import sys

AVOGADRO = 6.02214076e23
MAX_COORD = 200
MAX_WAVE = 50
failures = []


def fail(msg):
    failures.append(msg)


def numbers(line):
    """Free-format numbers: separated by blanks, tabs or commas."""
    return [float(w) for w in re.split(r"[ \t,]+", line.strip()) if w]


def read_lines(path):
    with open(path, encoding="ascii") as f:
        return f.read().split("\n")


def atom_table(src):
    """Element name -> atomic weight (record 2 of each atom.zyt entry)."""
    lines = read_lines(os.path.join(src, "data", "atom.zyt"))
    table = {}
    i = 0
    while i < len(lines):
        if lines[i].startswith("#"):
            name = lines[i][1:5].rstrip()
            data = [ln for ln in lines[i + 1:i + 8] if not ln.startswith(";")]
            table[name] = numbers(data[1])[1]
        i += 1
    return table


def coord_entries(src):
    """Parse coord.zyt into dicts, checking each record on the way."""
    lines = read_lines(os.path.join(src, "data", "coord.zyt"))
    entries = []
    pos = 0

    def next_data(code):
        nonlocal pos
        while pos < len(lines) and lines[pos].startswith(";"):
            pos += 1
        if pos >= len(lines) or lines[pos].startswith("#"):
            raise ValueError(f"{code}: entry ends early")
        pos += 1
        return lines[pos - 1][:80]

    while pos < len(lines):
        line = lines[pos]
        pos += 1
        if not line.startswith("#"):
            continue
        code = line[1:21].rstrip()
        try:
            first = next_data(code)
            words = re.split(r"[ \t,]+", first.strip())
            if not (re.fullmatch(r"\d+", words[0]) and re.fullmatch(r"\d+", words[1])):
                raise ValueError(f"{code}: components and symmetry must be integers")
            ncomp, sym, rho = int(words[0]), int(words[1]), float(words[2])
            if not 1 <= sym <= 8 or ncomp > 10 or rho <= 0:
                raise ValueError(f"{code}: bad first data line {first!r}")
            if ncomp == 0 and sym != 8:
                raise ValueError(f"{code}: incomplete (no components)")
            lattice = []
            if sym != 8:
                lattice = numbers(next_data(code))
                need = {1: (1, 2), 2: (2,), 3: (2,), 4: (2,), 5: (3,), 6: (4,), 7: (6,)}
                if len(lattice) not in need[sym] or min(lattice) <= 0:
                    raise ValueError(f"{code}: bad lattice line {lattice}")
            comps = []
            for k in range(ncomp):
                cline = next_data(code)
                elem = cline[:4].rstrip()
                if not elem or elem != elem.strip():
                    raise ValueError(f"{code}: component {k + 1} without element")
                dw = numbers(cline[4:])
                if dw and (len(dw) != 3 or int(dw[0] + 0.5) not in (0, 1, 2, 3)):
                    raise ValueError(f"{code}: bad Debye-Waller data {cline!r}")
                count = next_data(code)
                m, occ = int(count[0:3]), float(count[3:15])
                if "." not in count[3:15] or count[15:].strip():
                    raise ValueError(f"{code}: count line not (I3,G12.5): {count!r}")
                if m < 1 or (sym != 8 and m > 20) or not 0 < occ <= 1.0:
                    raise ValueError(f"{code}: bad count line {count!r}")
                xyz = []
                if sym != 8:
                    for _ in range(m):
                        p = numbers(next_data(code))
                        if len(p) != 3 or not all(0 <= v < 1 for v in p):
                            raise ValueError(f"{code}: bad position {p}")
                        xyz.append(p)
                comps.append({"elem": elem, "n": m, "occ": occ, "xyz": xyz, "dw": dw})
            entries.append({"code": code, "sym": sym, "rho": rho,
                            "lattice": lattice, "comps": comps})
        except (ValueError, IndexError) as e:
            fail(str(e))
    return entries


def full_lattice(sym, lat):
    if sym == 1:
        return (lat[0],) * 3 + (90.0,) * 3
    if sym == 2:
        return (lat[0], lat[0], lat[1], 90.0, 90.0, 120.0)
    if sym == 3:
        return (lat[0], lat[0], lat[1], 90.0, 90.0, 90.0)
    if sym == 4:
        return (lat[0],) * 3 + (lat[1],) * 3
    if sym == 5:
        return tuple(lat) + (90.0,) * 3
    if sym == 6:
        return (lat[0], lat[1], lat[2], 90.0, lat[3], 90.0)
    return tuple(lat)


def volume(a, b, c, al, be, ga):
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    return a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)


def check_density(src):
    weights = atom_table(src)
    crystals = 0
    for e in coord_entries(src):
        if e["sym"] == 8:
            continue
        crystals += 1
        try:
            mass = sum(weights[c["elem"]] * c["n"] * c["occ"] for c in e["comps"])
        except KeyError as k:
            fail(f"{e['code']}: element {k} not in atom.zyt")
            continue
        rho = mass / AVOGADRO * 1e24 / volume(*full_lattice(e["sym"], e["lattice"]))
        if abs(rho / e["rho"] - 1) > 0.01:
            fail(f"{e['code']}: cell density {rho:.4f}, published {e['rho']}")
    if crystals < 60:
        fail(f"only {crystals} crystals")
    return crystals


def same_position(p, q):
    return all(min(abs(u - v), 1 - abs(u - v)) < 1e-4 for u, v in zip(p, q))


def check_layout(src):
    weights = atom_table(src)
    entries = coord_entries(src)
    codes = [e["code"] for e in entries]
    if len(codes) > MAX_COORD or len(set(codes)) != len(codes):
        fail("coord.zyt: too many or repeated codes")
    amorphous = 0
    for e in entries:
        amorphous += e["sym"] == 8
        for c in e["comps"]:
            if c["elem"] not in weights:
                fail(f"{e['code']}: element {c['elem']} not in atom.zyt")
        if not e["comps"]:  # the code itself must read as a formula
            toks = re.findall(r"([A-Z][a-z]?)(\d*)", e["code"])
            if "".join(a + b for a, b in toks) != e["code"] or \
                    any(a not in weights for a, _ in toks):
                fail(f"{e['code']}: code is no formula of known elements")
        # Atoms on one spot mean a bad expansion, unless they share a mixed
        # site (fractions adding up to at most 1) or are a hydroxyl hydrogen
        # that the source puts on its oxygen.
        allpos = [(p, c["occ"], c["elem"]) for c in e["comps"] for p in c["xyz"]]
        for i, (p, occ, elem) in enumerate(allpos):
            here = [(o, el) for q, o, el in allpos[:i] if same_position(p, q)]
            if elem == "H" and all(el == "O" for _, el in here):
                continue
            if here and occ + sum(o for o, _ in here) > 1 + 1e-4:
                fail(f"{e['code']}: two atoms at {p}")
                break
    if amorphous < 10:
        fail(f"only {amorphous} amorphous materials")
    # the list of materials in the docs names every entry
    doc = os.path.join(src, "docs", "materials.md")
    listed = set(re.findall(r"^\| (\S+) \|", open(doc, encoding="utf-8").read(), re.M))
    missing = [c for c in codes if c not in listed]
    if missing:
        fail(f"docs/materials.md does not list {missing}")

    wave = [ln for ln in read_lines(os.path.join(src, "data", "wave.zyt"))
            if ln.startswith("#")]
    names = [ln[1:7] for ln in wave]
    if len(wave) > MAX_WAVE or len(set(names)) != len(names):
        fail("wave.zyt: too many or repeated names")
    for ln in wave:
        field = ln[7:23]
        if "." not in field or not float(field) > 0:
            fail(f"wave.zyt: bad wavelength in {ln!r}")
    if "Cu-Ka1" not in names or abs(float(wave[names.index("Cu-Ka1")][7:23]) - 1.5406) > 1e-4:
        fail("wave.zyt: Cu-Ka1 missing or wrong")

    group_names = []
    for ln in read_lines(os.path.join(src, "data", "group.zyt")):
        if ln.startswith("#"):
            group_names.append(ln[1:])
            if len(ln) > 11:
                fail(f"group.zyt: name longer than 10 characters: {ln!r}")
        elif ln and not ln.startswith(";") and ln not in codes:
            fail(f"group.zyt: member {ln!r} not in coord.zyt")
    if len(set(group_names)) != len(group_names) or not group_names:
        fail("group.zyt: repeated or no groups")
    return len(entries)


def report(what, n, found):
    """Prints the failures found and the summary line; the exit status."""
    for f in found:
        print("FAIL:", f)
    print(f"{what}: {n} entries checked, {len(found)} failures")
    return 1 if found else 0


def main():
    what, src = sys.argv[1], sys.argv[2]
    n = {"density": check_density, "layout": check_layout}[what](src)
    return report(what, n, failures)


if __name__ == "__main__":
    sys.exit(main())
