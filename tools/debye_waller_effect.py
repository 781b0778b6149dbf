#!/usr/bin/python3
"""Effect of the Debye-Waller data on reflections, for docs/data-accuracy.md.

Computes |xrh| at Cu-Ka1 with the zyt program for a set of reflections of
the shipped crystals, with the data before a change, the data now, and a
copy of the data now with every B set to 0, and writes the table as the
section "Debye-Waller factors of the crystals" of the report (replacing it,
or appending it; tools/validate_atom.py keeps the section when it rewrites
the rest of the report).

Usage: debye_waller_effect.py --zyt build/bin/zyt --before DIR [--after DIR]
    [--out docs/data-accuracy.md]
"""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep tools/ free of caches
import make_coord  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECTION = "## Debye-Waller factors of the crystals"

# (code, reflection as the program takes it, as the table shows it)
REFLECTIONS = [
    ("LiF", "2,0,0", "200"), ("LiF", "1,1,1", "111"), ("NaCl", "2,0,0", "200"),
    ("KCl", "2,0,0", "200"), ("MgO", "2,0,0", "200"), ("CaF2", "2,2,0", "220"),
    ("Sapphire", "0,0,6", "0006"), ("Sapphire", "1,1,0", "11-20"),
    ("Sapphire", "1,0,4", "10-14"), ("Quartz", "1,0,1", "10-11"),
    ("Quartz", "1,0,0", "10-10"), ("Beryl", "1,0,0", "10-10"),
    ("Muscovite", "0,0,2", "002"), ("KDP", "2,0,0", "200"), ("ADP", "2,0,0", "200"),
    ("PET", "0,0,2", "002"), ("LiNbO3", "0,1,2", "01-12"), ("SrTiO3", "2,0,0", "200"),
    ("LaAlO3", "2,0,0", "200"), ("YAG", "4,2,0", "420"), ("GGG", "4,4,4", "444"),
    ("GaN", "0,0,2", "0002"), ("AlN", "0,0,2", "0002"), ("ZnO", "0,0,2", "0002"),
    ("TiN", "2,0,0", "200"), ("InP", "2,0,0", "200"), ("InP", "4,0,0", "400"),
    ("GaAs", "4,0,0", "400"), ("Ge", "4,0,0", "400"), ("Si", "4,0,0", "400"),
    ("Cu", "1,1,1", "111"),
]


def zero_b_copy(data, dst):
    """The database files of `data` with every B 0: no Debye-Waller numbers
    on the component lines of coord.zyt, B 0 at 293 K in every entry of
    atom.zyt."""
    for f in os.listdir(data):
        if f.endswith(".zyt"):
            shutil.copy(os.path.join(data, f), dst)
    with open(os.path.join(data, "coord.zyt"), encoding="ascii") as f:
        lines = f.read().split("\n")
    dw = re.compile(r"^([A-Z][a-z]?) +[0-3](\.\d*)? +\S+ +\S+ *$")
    with open(os.path.join(dst, "coord.zyt"), "w", encoding="ascii") as f:
        f.write("\n".join(dw.sub(r"\1", ln) for ln in lines))
    with open(os.path.join(data, "atom.zyt"), encoding="ascii") as f:
        lines = f.read().split("\n")
    last = None  # the last data line of an entry: B and T0
    for i, ln in enumerate(lines + ["#"]):
        if ln.startswith("#") and last is not None:
            lines[last] = "0 293"
            last = None
        elif ln.strip() and not ln.startswith(";") and not ln.startswith("#"):
            last = i
    with open(os.path.join(dst, "atom.zyt"), "w", encoding="ascii") as f:
        f.write("\n".join(lines))


def xrh(zyt, data, code, hkl):
    out = subprocess.run([zyt, "--db", data + os.sep, "calc", "--json", "--code", code,
                          "--hkl=" + hkl], capture_output=True, text=True, check=True)
    r = json.loads(out.stdout)["reflections"][0]
    return r["xrh_mod"], r["d_spacing"]


def changed_elements(before, after):
    old = make_coord.atom_b(os.path.join(before, "atom.zyt"))
    new = make_coord.atom_b(os.path.join(after, "atom.zyt"))
    return ", ".join(f"{el} {old[el][0]:.3g} -> {b:g}" for el, (b, _) in new.items()
                     if el in old and old[el][0] != b)


def section(zyt, before, after):
    rows = []
    with tempfile.TemporaryDirectory(prefix="zyt_dw_") as tmp:
        zero = os.path.join(tmp, "zero")
        os.mkdir(zero)
        zero_b_copy(after, zero)
        here = os.getcwd()
        os.chdir(tmp)  # the libraries write their error files here
        try:
            for code, hkl, shown in REFLECTIONS:
                b, _ = xrh(zyt, before, code, hkl)
                a, d = xrh(zyt, after, code, hkl)
                z, _ = xrh(zyt, zero, code, hkl)
                s2 = 1 / (2 * d) ** 2
                rows.append("| %s | %s | %.4g | %.4g | %.3f | %.4g | %.3f | %.2f | %.2f |" % (
                    code, shown, b, a, a / b, z, a / z, -math.log(b / z) / s2,
                    -math.log(a / z) / s2))
        finally:
            os.chdir(here)
    head = [
        SECTION, "",
        "Written by `tools/debye_waller_effect.py`. |xrh| at Cu-Ka1 with the data",
        "before the crystals' Debye-Waller factors were written into `coord.zyt`",
        "(every atom on its element's own solid: O 26 A^2, F 28, N 49, H 277), with",
        "the data now, and with a copy of the data now whose every B is 0; the",
        "effective B is -ln(|xrh| / |xrh| at B = 0) / s^2, s = 1/(2d) (on",
        "reflections with atoms out of phase, such as sapphire 0006, it is no",
        "measure of B: there thermal motion can raise |xrh|). The B of each",
        "component and its source: docs/materials.md.", "",
        "Elements whose `atom.zyt` entry changed with it (the B of the atom in",
        "inorganic crystals instead of its own gas, liquid or soft metal; A^2 at",
        "293 K; their f', f'' and absorption, and so the figures above, are",
        "unchanged): " + changed_elements(before, after) + ".",
        "",
        "| crystal | reflection | |xrh| before | |xrh| now | now/before | |xrh| at B = 0 "
        "| now/(B = 0) | B eff before | B eff now |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    return "\n".join(head + rows) + "\n"


def replace_section(path, text):
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    start = doc.find(SECTION)
    if start < 0:
        doc = doc.rstrip("\n") + "\n\n" + text
    else:
        end = doc.find("\n## ", start + len(SECTION))
        doc = doc[:start] + text + (doc[end:] if end >= 0 else "")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(doc)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zyt", default=os.path.join(ROOT, "build", "bin", "zyt"))
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", default=os.path.join(ROOT, "data"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "data-accuracy.md"))
    args = ap.parse_args()
    replace_section(args.out, section(os.path.abspath(args.zyt), os.path.abspath(args.before),
                                      os.path.abspath(args.after)))


if __name__ == "__main__":
    main()
