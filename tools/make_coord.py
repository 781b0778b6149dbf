#!/usr/bin/python3
"""Write data/coord.zyt, the structure database.

Every crystal is given here by its space group, its room-temperature lattice
constants and the representative coordinates of its Wyckoff sites; gemmi
(python3-gemmi) expands the sites over all symmetry operations of the group,
centring included, so that the file lists every atom of the cell.  Positions
are reduced modulo 1 and de-duplicated.  Sites of one element are merged into
one component; a component with more than 20 positions is cut into equal
parts (same element, several components), which leaves the structure exact.

Each crystal carries its published density; the generator refuses to write
a crystal whose cell density (atomic weights of xraydb, python3-xraydb) is
more than 1 % away from it, and tests/scripts/coord_literature_density.sh
checks the library's density against the one in the entry's comment.  Where
a handbook's bulk density differs from the X-ray density of the cell
(non-stoichiometry, porosity) the X-ray density is listed, and the comment
says so.  A mixed site is one set of positions given once per element with
its fraction as occupation (LSAT, YSZ, CdZnTe, inverse spinels); the
occupations on one spot add up to at most 1.

Lattice constants were cross-checked against xrayutilities' predefined
materials and xraylib's crystal table; they agree within 0.3 % except where
the package is off: xraylib's CsCl (a = 7.02 instead of 4.123), its InAs
(6.036, an old value), its beryl (a = 9.088 instead of 9.215, and the
ring at z = 1/2 without the c glide), xrayutilities' Cr (2.910 instead of
2.8846).

Left out, with the reasons, in docs/materials.md (gypsum, KAP, RbAP, TlAP:
no positions with hydrogen at hand; LSO, CdWO4: no positions; PbWO4, InN, NbN:
densities that disagree with the cell).

Elements are cross-checked against the reference states of python3-ase
(volume per atom).

Usage: make_coord.py [output directory]   (default: data/ beside tools/)
       make_coord.py --b-table   (the Debye-Waller table of docs/materials.md)
"""
import math
import os
import re
import sys
import textwrap
from dataclasses import dataclass, replace

import gemmi

sys.dont_write_bytecode = True  # keep tools/ free of caches
import data_file  # noqa: E402

MAX_COMPONENTS = 10
MAX_POSITIONS = 20
NAME_WIDTH = 20
AVOGADRO = 6.02214076e23
TOLERANCE = 0.01  # relative, cell density against published density


@dataclass
class Site:
    elem: str
    xyz: tuple
    b: float = 0.0  # Debye-Waller B at 293 K in A^2 (from B_293); 0: atom.zyt's
    occ: float = 1.0  # fraction of the site that this element holds
    # A hydrogen that the source puts on the spot of the oxygen that carries it
    # (its one electron makes the 1 A offset negligible for X-rays).
    on_oxygen: bool = False


@dataclass
class Crystal:
    code: str
    group: str          # Hermann-Mauguin symbol as gemmi knows it, with setting
    lattice: tuple      # the independent constants of the crystal system
    sites: list
    density: float      # published density, g/cm^3
    source: str
    explicit: bool = False  # sites are already all atoms of the cell
    temperature: str = "room temperature"


@dataclass
class Amorphous:
    code: str
    comps: list         # (element, atoms, occupation); empty: code is a formula
    density: float
    source: str


def amounts(pairs):
    """(element, atoms per formula unit, possibly fractional) as the
    (element, count, occupation) of the file: count = the amount rounded up,
    occupation = amount / count, so that count * occupation is the amount."""
    out = []
    for el, x in pairs:
        n = max(1, math.ceil(x - 1e-9))
        out.append((el, n, x / n))
    return out


def by_mass(fractions):
    """Mass fractions (any scale) as atoms in 100 g."""
    import xraydb
    total = sum(w for _, w in fractions)
    return amounts([(el, 100.0 * w / total / xraydb.atomic_mass(el))
                    for el, w in fractions])


def oxides(weight_percent):
    """Oxide composition in weight percent (e.g. {"SiO2": 80.6}) as atoms
    in 100 g of glass."""
    import xraydb
    atoms = {}
    for formula, w in weight_percent:
        parts = [(el, int(n or 1)) for el, n in re.findall(r"([A-Z][a-z]?)(\d*)", formula)]
        mass = sum(xraydb.atomic_mass(el) * n for el, n in parts)
        for el, n in parts:
            atoms[el] = atoms.get(el, 0.0) + w / mass * n
    scale = 100.0 / sum(w for _, w in weight_percent)
    return amounts([(el, x * scale) for el, x in atoms.items()])


T = 1.0 / 3.0
S = 2.0 / 3.0


def fcc(code, a, rho, src):
    return Crystal(code, "F m -3 m", (a,), [Site(code, (0, 0, 0))], rho, src)


def bcc(code, a, rho, src):
    return Crystal(code, "I m -3 m", (a,), [Site(code, (0, 0, 0))], rho, src)


def hcp(code, a, c, rho, src):
    return Crystal(code, "P 63/m m c", (a, c), [Site(code, (T, S, 0.25))], rho, src)


def diamond(code, el, a, rho, src):
    return Crystal(code, "F d -3 m:1", (a,), [Site(el, (0, 0, 0))], rho, src)


def zincblende(code, a, b, lat, rho, src):
    return Crystal(code, "F -4 3 m", (lat,),
                   [Site(a, (0, 0, 0)), Site(b, (0.25, 0.25, 0.25))], rho, src)


def rocksalt(code, a, b, lat, rho, src):
    return Crystal(code, "F m -3 m", (lat,),
                   [Site(a, (0, 0, 0)), Site(b, (0.5, 0.5, 0.5))], rho, src)


def cscl(code, a, b, lat, rho, src):
    return Crystal(code, "P m -3 m", (lat,),
                   [Site(a, (0, 0, 0)), Site(b, (0.5, 0.5, 0.5))], rho, src)


def fluorite(code, a, b, lat, rho, src):
    return Crystal(code, "F m -3 m", (lat,),
                   [Site(a, (0, 0, 0)), Site(b, (0.25, 0.25, 0.25))], rho, src)


def wurtzite(code, a, b, lat_a, lat_c, u, rho, src):
    return Crystal(code, "P 63 m c", (lat_a, lat_c),
                   [Site(a, (T, S, 0)), Site(b, (T, S, u))], rho, src)


MADELUNG = "O. Madelung, Semiconductors: Data Handbook, 3rd ed. (Springer 2004)"
ADACHI = ("S. Adachi, Properties of Group-IV, III-V and II-VI Semiconductors "
          "(Wiley 2005)")
CRC = "CRC Handbook of Chemistry and Physics, 97th ed.: lattice constants and densities"
WYCKOFF = "R. W. G. Wyckoff, Crystal Structures, 2nd ed., vol. 1 (1963)"


def ktp_sites():
    """KTiOPO4 from xraylib's crystal table (all 64 atoms of its cell)."""
    import xraylib
    c = xraylib.Crystal_GetCrystal("KTP")
    return [Site(xraylib.AtomicNumberToSymbol(a["Zatom"]),
                 (round(a["x"], 5), round(a["y"], 5), round(a["z"], 5)))
            for a in c["atom"]]


# --- Debye-Waller data ----------------------------------------------------
# B (A^2) at 293 K of every element of every compound crystal, with its
# source; the generator writes them as mode 1 with T0 = 293 on the component
# lines, so that every entry holds at the one sample temperature that a
# long-running host fixes with its first request.  The values were typed in
# from memory of the cited tables and refinements and rounded (to 0.05 A^2
# where the source gives more): to confirm against a copy of the source, as
# docs/materials.md says.  Where no refinement is at hand the value is an
# estimate by analogy with the named neighbour of the same structure type.
# Element crystals not listed here keep the element's own entry of atom.zyt
# (its solid at 293 K).

WILLIS = ("B. T. M. Willis and A. W. Pryor, Thermal Vibrations in "
          "Crystallography (Cambridge 1975), room-temperature tables")
SCHOWALTER = ("M. Schowalter, A. Rosenauer, J. T. Titantah and D. Lamoen, "
              "Acta Cryst. A65 (2009) 5, values at 300 K")
SASAKI = ("S. Sasaki, K. Fujino and Y. Takeuchi, Proc. Japan Acad. 55B "
          "(1979) 43")
SCHULZ = "H. Schulz and K. H. Thiemann, Solid State Commun. 23 (1977) 815"


def refined(source):
    return "the structure refinement of the entry (" + source + ")"


def like(other):
    return "estimate, as in " + other + " (no refinement at hand)"


# Debye temperatures (K) of element crystals whose metal B is kept here
# while atom.zyt gives the element the B of its salts: C. Kittel,
# Introduction to Solid State Physics (8th ed., Wiley 2005).
METAL_THETA = {"Li": 344, "Na": 158, "K": 91}

B_293 = {
    # elements whose measured B replaces the Debye model of atom.zyt
    "Si": ({"Si": 0.4632}, "V. F. Sears and S. A. Shelley, Acta Cryst. A47 (1991) 441"),
    "Ge": ({"Ge": 0.565}, "V. F. Sears and S. A. Shelley, Acta Cryst. A47 (1991) 441"),
    # III-V and II-VI semiconductors
    "GaAs": ({"Ga": 0.67, "As": 0.60},
             "A. W. Stevenson, Acta Cryst. A50 (1994) 621; " + SCHOWALTER),
    "GaP": ({"Ga": 0.55, "P": 0.50}, SCHOWALTER),
    "GaSb": ({"Ga": 0.90, "Sb": 0.75}, SCHOWALTER),
    "InAs": ({"In": 0.95, "As": 0.75}, SCHOWALTER),
    "InP": ({"In": 0.80, "P": 0.65}, SCHOWALTER),
    "InSb": ({"In": 1.15, "Sb": 0.95}, SCHOWALTER),
    "AlAs": ({"Al": 0.65, "As": 0.50}, SCHOWALTER),
    "AlP": ({"Al": 0.55, "P": 0.50}, SCHOWALTER),
    "AlSb": ({"Al": 0.90, "Sb": 0.75}, SCHOWALTER),
    "ZnS": ({"Zn": 0.75, "S": 0.65}, SCHOWALTER),
    "ZnSe": ({"Zn": 0.95, "Se": 0.75}, SCHOWALTER),
    "ZnTe": ({"Zn": 1.25, "Te": 0.95}, SCHOWALTER),
    "CdTe": ({"Cd": 1.65, "Te": 1.25}, SCHOWALTER),
    "HgTe": ({"Hg": 1.70, "Te": 1.20}, like("CdTe, with the heavier Hg")),
    "CdZnTe": ({"Cd": 1.65, "Zn": 1.65, "Te": 1.25}, like("CdTe")),
    "InGaAs": ({"In": 0.95, "Ga": 0.75, "As": 0.70},
               like("InAs and GaAs, by composition")),
    "SiC-3C": ({"Si": 0.20, "C": 0.20}, SCHOWALTER),
    "SiC-4H": ({"Si": 0.20, "C": 0.20}, like("SiC-3C (" + SCHOWALTER + ")")),
    "SiC-6H": ({"Si": 0.20, "C": 0.20}, like("SiC-3C (" + SCHOWALTER + ")")),
    "cBN": ({"B": 0.20, "N": 0.20}, like("diamond and SiC-3C")),
    "GaN": ({"Ga": 0.30, "N": 0.40}, SCHULZ),
    "AlN": ({"Al": 0.25, "N": 0.30}, SCHULZ),
    "ZnO": ({"Zn": 0.50, "O": 0.55},
            "E. H. Kisi and M. M. Elcombe, Acta Cryst. C45 (1989) 1867"),
    "CdS": ({"Cd": 1.30, "S": 1.05}, like("CdTe and ZnS, wurtzite CdS")),
    "hBN": ({"B": 0.45, "N": 0.45},
            "estimate: isotropic mean of the in-plane and out-of-plane "
            "vibration of a layered crystal, as in graphite"),
    # halides
    "LiF": ({"Li": 0.95, "F": 0.75}, WILLIS),
    "NaCl": ({"Na": 1.60, "Cl": 1.20}, WILLIS),
    "KCl": ({"K": 1.80, "Cl": 1.70}, WILLIS),
    "KBr": ({"K": 2.20, "Br": 1.80}, WILLIS),
    "NaI": ({"Na": 2.40, "I": 1.75}, WILLIS),
    "CsCl": ({"Cs": 1.75, "Cl": 1.95}, WILLIS),
    "CsI": ({"Cs": 2.05, "I": 2.05}, WILLIS),
    "AgCl": ({"Ag": 2.90, "Cl": 1.75}, WILLIS),
    "CaF2": ({"Ca": 0.48, "F": 0.68}, WILLIS),
    "SrF2": ({"Sr": 0.55, "F": 0.80}, like("CaF2 and BaF2 (" + WILLIS + ")")),
    "BaF2": ({"Ba": 0.65, "F": 0.90}, WILLIS),
    "MgF2": ({"Mg": 0.45, "F": 0.60}, refined("W. H. Baur, Acta Cryst. B32 (1976) 2200")),
    # simple and complex oxides
    "MgO": ({"Mg": 0.31, "O": 0.34}, SASAKI),
    "NiO": ({"Ni": 0.30, "O": 0.35}, SASAKI),
    "CeO2": ({"Ce": 0.30, "O": 0.55}, like("ThO2 and UO2")),
    "ThO2": ({"Th": 0.25, "O": 0.45}, WILLIS),
    "UO2": ({"U": 0.30, "O": 0.50}, WILLIS),
    "LaB6": ({"La": 0.50, "B": 0.30}, "estimate: NIST SRM 660 certificates "
             "and refinements of LaB6 powder standards"),
    "Sapphire": ({"Al": 0.20, "O": 0.24},
                 "P. Lewis, D. Schwarzenbach and H. D. Flack, Acta Cryst. A38 "
                 "(1982) 733"),
    "Quartz": ({"Si": 0.52, "O": 1.05}, refined("Levien, Prewitt and Weidner 1980")),
    "Rutile": ({"Ti": 0.40, "O": 0.45}, refined("Burdett et al. 1987")),
    "Anatase": ({"Ti": 0.45, "O": 0.60}, refined("Horn, Schwerdtfeger and Meagher 1972")),
    "SrTiO3": ({"Sr": 0.55, "Ti": 0.40, "O": 0.70},
               "Yu. A. Abramov, V. G. Tsirelson, V. E. Zavodnik, S. A. Ivanov and "
               "I. D. Brown, Acta Cryst. B51 (1995) 942"),
    "LiNbO3": ({"Nb": 0.30, "Li": 0.75, "O": 0.45}, refined("Abrahams and Marsh 1986")),
    "LiTaO3": ({"Ta": 0.25, "Li": 0.80, "O": 0.45},
               refined("Abrahams and Bernstein 1967")),
    "MgAl2O4": ({"Mg": 0.40, "Al": 0.30, "O": 0.40}, refined("Yamanaka and Takeuchi 1983")),
    "Calcite": ({"Ca": 0.75, "C": 0.70, "O": 1.15}, refined("Effenberger et al. 1981")),
    "KTP": ({"K": 1.50, "Ti": 0.45, "P": 0.45, "O": 0.70},
            "I. Tordjman, R. Masse and J. C. Guitel, Z. Kristallogr. 139 (1974) 103"),
    "Beryl": ({"Be": 0.55, "Al": 0.35, "Si": 0.30, "O": 0.60},
              refined("Gibbs, Breck and Meagher 1968")),
    "Muscovite": ({"K": 1.40, "Al": 0.55, "Si": 0.50, "O": 0.90, "H": 3.0},
                  "estimate from refinements of 2M1 muscovite at room "
                  "temperature (K soft in its interlayer)"),
    "KDP": ({"K": 1.10, "P": 0.70, "O": 1.30, "H": 3.0},
            "estimate from room-temperature refinements of KH2PO4 (H: its two "
            "half-occupied sites merged into one, which widens it)"),
    "ADP": ({"N": 1.40, "P": 0.70, "O": 1.40, "H": 3.5}, like("KDP, with the "
            "ammonium hydrogen freer than the bond hydrogen")),
    "PET": ({"C": 2.30, "O": 3.00, "H": 4.50},
            "estimate for a molecular crystal at room temperature (organic "
            "crystals: 2 - 4 A^2 for C and O, more for H)"),
    "LaAlO3": ({"La": 0.35, "Al": 0.30, "O": 0.70}, "estimate from refinements of "
               "rhombohedral LaAlO3; O widened by the tilt that the cubic cell "
               "leaves out"),
    "LSAT": ({"La": 0.60, "Sr": 0.60, "Al": 0.40, "Ta": 0.40, "O": 0.90},
             like("SrTiO3, widened by the disorder of the mixed sites")),
    "KTaO3": ({"K": 0.75, "Ta": 0.25, "O": 0.55}, like("SrTiO3 and KNbO3")),
    "NdGaO3": ({"Nd": 0.35, "Ga": 0.30, "O": 0.50}, refined("Vasylechko et al. 2000")),
    "DyScO3": ({"Dy": 0.30, "Sc": 0.30, "O": 0.50}, refined("Velickov et al. 2007")),
    "GdScO3": ({"Gd": 0.30, "Sc": 0.30, "O": 0.50}, refined("Velickov et al. 2007")),
    "YAlO3": ({"Y": 0.35, "Al": 0.30, "O": 0.50}, refined("Diehl and Brandt 1975")),
    "YSZ": ({"Zr": 0.70, "Y": 0.70, "O": 1.60}, "estimate from refinements of cubic "
            "yttria-stabilised zirconia (O widened by the static displacements "
            "around its vacancies)"),
    "YAG": ({"Y": 0.30, "Al": 0.30, "O": 0.40}, refined("Euler and Bruce 1965")),
    "GGG": ({"Gd": 0.25, "Ga": 0.30, "O": 0.40}, like("YAG")),
    "SrLaAlO4": ({"Sr": 0.45, "La": 0.45, "Al": 0.35, "O": 0.70},
                 like("SrTiO3 and LaAlO3")),
    "Ga2O3": ({"Ga": 0.30, "O": 0.40}, refined("Ahman, Svensson and Albertsson 1996")),
    "BaTiO3": ({"Ba": 0.45, "Ti": 0.45, "O": 0.65},
               "G. H. Kwei, A. C. Lawson, S. J. L. Billinge and S.-W. Cheong, "
               "J. Phys. Chem. 97 (1993) 2368"),
    "Fe3O4": ({"Fe": 0.40, "O": 0.55}, refined("Fleet 1981")),
    "CoFe2O4": ({"Fe": 0.40, "Co": 0.40, "O": 0.55}, like("Fe3O4")),
    "NiFe2O4": ({"Fe": 0.40, "Ni": 0.40, "O": 0.55}, like("Fe3O4")),
    "Fe2O3": ({"Fe": 0.25, "O": 0.30}, refined("Finger and Hazen 1980")),
    "Cr2O3": ({"Cr": 0.25, "O": 0.30}, refined("Finger and Hazen 1980")),
    "Y2O3": ({"Y": 0.35, "O": 0.55}, refined("Paton and Maslen 1965")),
    "BGO": ({"Bi": 0.45, "Ge": 0.35, "O": 0.70}, refined("Fischer and Waldner 1982")),
    "CaWO4": ({"W": 0.25, "Ca": 0.50, "O": 0.60}, refined("Hazen, Finger and "
              "Mariathasan 1985")),
    "Gd2O2S": ({"Gd": 0.30, "O": 0.45, "S": 0.45}, like("Y2O3 and the La2O2S type")),
    # chalcogenides, nitrides, carbides
    "PbS": ({"Pb": 1.55, "S": 1.25},
            "Y. Noda, K. Masumoto, S. Ohba, Y. Saito, K. Toriumi, Y. Iwata and "
            "I. Shibuya, Acta Cryst. C43 (1987) 1443"),
    "PbTe": ({"Pb": 1.40, "Te": 0.95}, like("PbS, with the heavier Te")),
    "Bi2Se3": ({"Bi": 1.05, "Se": 0.95}, refined("Nakajima 1963")),
    "Bi2Te3": ({"Bi": 1.10, "Te": 0.95}, refined("Nakajima 1963")),
    "TiN": ({"Ti": 0.30, "N": 0.40}, like("TiC, nitrogen a little softer")),
    "TiC": ({"Ti": 0.25, "C": 0.30}, "estimate from refinements of the "
            "refractory rock-salt carbides"),
    "WC": ({"W": 0.15, "C": 0.30}, like("TiC, the metal as in W")),
    "Si3N4": ({"Si": 0.25, "N": 0.30}, refined("du Boulay et al. 2004")),
}


def metal_b(el):
    """B at 293 K of an alkali metal from its Debye temperature, in the
    textbook Debye model and rounding of atom.zyt's other elements."""
    import xraydb
    import zyt_atom_model
    return float(f"{zyt_atom_model.debye_b(METAL_THETA[el], xraydb.atomic_mass(el)):.4g}")


def thermal(cr):
    """(element -> B at 293 K, source) of a crystal; ({}, None) where it
    keeps the element's own entry of atom.zyt."""
    if cr.code in B_293:
        b, src = B_293[cr.code]
        els = {s.elem for s in cr.sites}
        if set(b) != els:
            raise SystemExit(f"{cr.code}: B given for {sorted(b)}, sites of {sorted(els)}")
        return b, src
    els = {s.elem for s in cr.sites}
    if len(els) > 1:
        raise SystemExit(f"{cr.code}: a compound without Debye-Waller data")
    (el,) = els
    if el in METAL_THETA:
        return ({el: metal_b(el)}, f"Debye temperature {METAL_THETA[el]} K of the "
                "metal (C. Kittel, Introduction to Solid State Physics, 8th ed.)")
    return {}, None


def crystals():
    out = [
        # --- elemental semiconductors and carbon
        diamond("Si", "Si", 5.431020511, 2.3290,
                "a: CODATA 2018 d220 (22.5 C); density: " + MADELUNG),
        diamond("Ge", "Ge", 5.65791, 5.3234, "a, density: " + MADELUNG),
        diamond("Diamond", "C", 3.56712, 3.515, "a, density: " + MADELUNG),
        Crystal("Graphite", "P 63/m m c", (2.464, 6.711),
                [Site("C", (0, 0, 0.25)), Site("C", (T, S, 0.25))], 2.26,
                "Y. Baskin and L. Meyer, Phys. Rev. 100 (1955) 544; density: " + CRC),
        # --- III-V and II-VI semiconductors
        zincblende("GaAs", "Ga", "As", 5.65325, 5.3176, MADELUNG),
        zincblende("GaP", "Ga", "P", 5.4505, 4.138, MADELUNG),
        zincblende("GaSb", "Ga", "Sb", 6.0959, 5.6137, MADELUNG),
        zincblende("InAs", "In", "As", 6.0583, 5.667, MADELUNG),
        zincblende("InP", "In", "P", 5.8687, 4.787, MADELUNG),
        zincblende("InSb", "In", "Sb", 6.4794, 5.7747, MADELUNG),
        zincblende("AlAs", "Al", "As", 5.6611, 3.760, MADELUNG),
        zincblende("AlP", "Al", "P", 5.4635, 2.3604, ADACHI),
        zincblende("AlSb", "Al", "Sb", 6.1355, 4.2775, ADACHI),
        zincblende("ZnS", "Zn", "S", 5.4093, 4.088,
                   "sphalerite (cubic) ZnS; " + MADELUNG),
        zincblende("ZnSe", "Zn", "Se", 5.6676, 5.266, MADELUNG),
        zincblende("ZnTe", "Zn", "Te", 6.1037, 5.636, MADELUNG),
        zincblende("CdTe", "Cd", "Te", 6.481, 5.85, MADELUNG),
        zincblende("SiC-3C", "Si", "C", 4.3596, 3.215, "cubic SiC; " + MADELUNG),
        zincblende("cBN", "B", "N", 3.6157, 3.487, "cubic BN; " + ADACHI),
        wurtzite("GaN", "Ga", "N", 3.1890, 5.1855, 0.377, 6.0865,
                 "a, c, u: " + MADELUNG + "; X-ray density: " + ADACHI),
        wurtzite("AlN", "Al", "N", 3.112, 4.982, 0.382, 3.255, MADELUNG),
        wurtzite("ZnO", "Zn", "O", 3.2498, 5.2066, 0.3819, 5.675,
                 "a, c, u: " + MADELUNG + "; X-ray density (handbooks list the "
                 "bulk 5.606)"),
        wurtzite("CdS", "Cd", "S", 4.1367, 6.7161, 0.3770, 4.82,
                 "wurtzite (greenockite) CdS; " + MADELUNG),
        # 4H and 6H: ideal tetrahedral positions, C a quarter layer below
        # the next Si layer (Si-C 3/4 of the layer spacing along c).
        Crystal("SiC-4H", "P 63 m c", (3.0798, 10.0820),
                [Site("Si", (0, 0, 0)), Site("Si", (T, S, 0.25)),
                 Site("C", (0, 0, 3 / 16)), Site("C", (T, S, 7 / 16))], 3.211,
                "4H polytype, ideal positions; a, c, density: " + MADELUNG),
        Crystal("SiC-6H", "P 63 m c", (3.0806, 15.1173),
                [Site("Si", (0, 0, 0)), Site("Si", (T, S, 1 / 6)),
                 Site("Si", (T, S, 5 / 6)), Site("C", (0, 0, 1 / 8)),
                 Site("C", (T, S, 7 / 24)), Site("C", (T, S, 23 / 24))], 3.211,
                "6H polytype, ideal positions; a, c, density: " + MADELUNG),
        Crystal("hBN", "P 63/m m c", (2.5040, 6.6612),
                [Site("B", (T, S, 0.25)), Site("N", (T, S, 0.75))], 2.28,
                "hexagonal BN; R. S. Pease, Acta Cryst. 5 (1952) 356; density: " + CRC),
        # --- halides and simple oxides
        rocksalt("LiF", "Li", "F", 4.0263, 2.635, CRC),
        rocksalt("NaCl", "Na", "Cl", 5.6402, 2.165, CRC),
        rocksalt("KCl", "K", "Cl", 6.2931, 1.988, CRC),
        rocksalt("KBr", "K", "Br", 6.6000, 2.75, CRC),
        cscl("CsCl", "Cs", "Cl", 4.123, 3.988, CRC),
        cscl("CsI", "Cs", "I", 4.5667, 4.51, CRC),
        rocksalt("MgO", "Mg", "O", 4.2117, 3.58, CRC),
        rocksalt("NiO", "Ni", "O", 4.1771, 6.81,
                 "a: " + WYCKOFF + "; X-ray density (bulk samples, often "
                 "non-stoichiometric, are listed near 6.7)"),
        fluorite("CaF2", "Ca", "F", 5.4630, 3.18, CRC),
        fluorite("BaF2", "Ba", "F", 6.2001, 4.89, CRC),
        fluorite("CeO2", "Ce", "O", 5.4113, 7.215, CRC),
        Crystal("LaB6", "P m -3 m", (4.15692,),
                [Site("La", (0, 0, 0)), Site("B", (0.1996, 0.5, 0.5))], 4.71,
                "a: NIST SRM 660c; x(B): " + WYCKOFF + "; density: " + CRC),
        # --- complex oxides
        Crystal("Sapphire", "R -3 c:H", (4.7588, 12.9910),
                [Site("Al", (0, 0, 0.35216)), Site("O", (0.30624, 0, 0.25))], 3.987,
                "alpha-Al2O3, hexagonal axes; a, c: ICDD PDF 46-1212; positions: "
                "R. E. Newnham and Y. M. de Haan, Z. Kristallogr. 117 (1962) 235, "
                "as in xrayutilities; density: " + CRC),
        Crystal("Quartz", "P 32 2 1", (4.9134, 5.4052),
                [Site("Si", (0.4697, 0, S)),
                 Site("O", (0.4135, 0.2669, 0.1191 + S))], 2.648,
                "alpha-quartz; a, c: ICDD PDF 46-1045; positions: L. Levien, "
                "C. T. Prewitt and D. J. Weidner, Am. Mineral. 65 (1980) 920, "
                "as in xrayutilities; density: " + CRC),
        Crystal("Rutile", "P 42/m n m", (4.5937, 2.9587),
                [Site("Ti", (0, 0, 0)), Site("O", (0.30479, 0.30479, 0))], 4.25,
                "TiO2; J. K. Burdett et al., J. Am. Chem. Soc. 109 (1987) 3639; "
                "density: " + CRC),
        Crystal("Anatase", "I 41/a m d:1", (3.7842, 9.5146),
                [Site("Ti", (0, 0, 0)), Site("O", (0, 0, 0.20806))], 3.89,
                "TiO2; M. Horn, C. F. Schwerdtfeger and E. P. Meagher, "
                "Z. Kristallogr. 136 (1972) 273; density: " + CRC),
        Crystal("SrTiO3", "P m -3 m", (3.905,),
                [Site("Sr", (0, 0, 0)), Site("Ti", (0.5, 0.5, 0.5)),
                 Site("O", (0, 0.5, 0.5))], 5.117, "cubic perovskite; " + CRC),
        Crystal("LiNbO3", "R 3 c:H", (5.1483, 13.8631),
                [Site("Nb", (0, 0, 0)), Site("Li", (0, 0, 0.2829)),
                 Site("O", (0.0492, 0.3446, 0.0647))], 4.647,
                "hexagonal axes; S. C. Abrahams and P. Marsh, Acta Cryst. B42 "
                "(1986) 61, as in xraylib; density: " + CRC),
        Crystal("MgAl2O4", "F d -3 m:2", (8.0831,),
                [Site("Mg", (0.125, 0.125, 0.125)), Site("Al", (0.5, 0.5, 0.5)),
                 Site("O", (0.2624, 0.2624, 0.2624))], 3.58,
                "spinel, origin choice 2; a: ICDD PDF 21-1152; u: T. Yamanaka and "
                "Y. Takeuchi, Z. Kristallogr. 165 (1983) 65; density: " + CRC),
        Crystal("Calcite", "R -3 c:H", (4.9896, 17.0610),
                [Site("Ca", (0, 0, 0)), Site("C", (0, 0, 0.25)),
                 Site("O", (0.25706, 0, 0.25))], 2.711,
                "CaCO3, hexagonal axes; H. Effenberger, K. Mereiter and J. Zemann, "
                "Z. Kristallogr. 156 (1981) 233; density: " + CRC),
        Crystal("KTP", "P 1", (12.8146, 10.6165, 6.4042), ktp_sites(), 3.02,
                "KTiOPO4, analyser and nonlinear crystal; cell and all 64 atoms "
                "from xraylib's crystal table; density: " + CRC, explicit=True),
        # --- metals
        fcc("Al", 4.0495, 2.70, CRC), fcc("Cu", 3.6149, 8.96, CRC),
        fcc("Ag", 4.0857, 10.49, CRC), fcc("Au", 4.0782, 19.30, CRC),
        fcc("Ni", 3.5240, 8.908, CRC), fcc("Pt", 3.9242, 21.45, CRC),
        fcc("Pd", 3.8907, 12.02, CRC), fcc("Pb", 4.9502, 11.34, CRC),
        bcc("W", 3.1652, 19.25, CRC), bcc("Mo", 3.1470, 10.22, CRC),
        bcc("Ta", 3.3030, 16.65, CRC), bcc("Nb", 3.3004, 8.57, CRC),
        bcc("Cr", 2.8846, 7.19, CRC), bcc("V", 3.0240, 6.11, CRC),
        bcc("Fe", 2.8665, 7.874, "alpha-Fe; " + CRC),
        hcp("Be", 2.2858, 3.5843, 1.848, CRC), hcp("Mg", 3.2094, 5.2108, 1.738, CRC),
        hcp("Ti", 2.9506, 4.6835, 4.506, "alpha-Ti; " + CRC),
        hcp("Zn", 2.6649, 4.9468, 7.14, CRC),
        hcp("Co", 2.5071, 4.0695, 8.86, "alpha-Co; " + CRC),
        hcp("Zr", 3.2317, 5.1476, 6.52, "alpha-Zr; " + CRC),
    ]
    return out + elements() + analysers() + substrates() + detectors() + compounds()


ELEM_LAT = ("lattice: " + WYCKOFF + "; F. H. Spedding et al. and CRC Handbook, "
            "lattice constants of the elements")
ELEM_RHO = "density: CRC Handbook, properties of the elements"
ELEMENTS = ELEM_LAT + "; " + ELEM_RHO


def dhcp(code, a, c, rho, src):
    """Double-hexagonal close packing (ABAC) of La, Pr, Nd."""
    return Crystal(code, "P 63/m m c", (a, c),
                   [Site(code, (0, 0, 0)), Site(code, (T, S, 0.25))], rho, src)


def a7(code, a, c, z, rho, src):
    """The arsenic type (As, Sb, Bi), hexagonal axes."""
    return Crystal(code, "R -3 m:H", (a, c), [Site(code, (0, 0, z))], rho, src)


def perovskite(code, a, b, o, lat, rho, src):
    return Crystal(code, "P m -3 m", (lat,),
                   [Site(a, (0, 0, 0)), Site(b, (0.5, 0.5, 0.5)),
                    Site(o, (0, 0.5, 0.5))], rho, src)


def gdfeo3(code, a, b, lat, xy_a, xy_o1, xyz_o2, rho, src):
    """Orthorhombic perovskite of the GdFeO3 type in the Pbnm setting
    (c the long axis): A and O1 on 4c (x, y, 1/4), B on 4b (1/2, 0, 0),
    O2 on 8d."""
    return Crystal(code, "P b n m", lat,
                   [Site(a, (xy_a[0], xy_a[1], 0.25)), Site(b, (0.5, 0, 0)),
                    Site("O", (xy_o1[0], xy_o1[1], 0.25)), Site("O", xyz_o2)],
                   rho, src)


def spinel(code, a_sites, b_sites, lat, u, rho, src):
    """Spinel in origin choice 2: A on 8a, B on 16d, O on 32e (u, u, u);
    a_sites and b_sites are (element, occupation) lists, so that inverse
    spinels share the B site."""
    sites = [Site(el, (0.125, 0.125, 0.125), occ=q) for el, q in a_sites]
    sites += [Site(el, (0.5, 0.5, 0.5), occ=q) for el, q in b_sites]
    sites.append(Site("O", (u, u, u)))
    return Crystal(code, "F d -3 m:2", (lat,), sites, rho, src)


def garnet(code, c_el, a_el, d_el, lat, o, rho, src):
    """Garnet C3A2D3O12: C on 24c, A on 16a, D on 24d, O on 96h."""
    return Crystal(code, "I a -3 d", (lat,),
                   [Site(c_el, (0.125, 0, 0.25)), Site(a_el, (0, 0, 0)),
                    Site(d_el, (0.375, 0, 0.25)), Site("O", o)], rho, src)


def elements():
    """Elements that are solid at room temperature in a structure that fits."""
    return [
        bcc("Li", 3.5093, 0.534, ELEMENTS),
        bcc("Na", 4.2906, 0.968, ELEMENTS),
        bcc("K", 5.328, 0.862, ELEMENTS),
        fcc("Ca", 5.5884, 1.54, "alpha-Ca; " + ELEMENTS),
        bcc("Ba", 5.028, 3.62, ELEMENTS),
        bcc("Eu", 4.5827, 5.264, ELEMENTS),
        fcc("Yb", 5.4847, 6.90, "beta-Yb; " + ELEMENTS),
        hcp("Sc", 3.3088, 5.2680, 2.985, ELEMENTS),
        hcp("Y", 3.6474, 5.7306, 4.472, ELEMENTS),
        dhcp("La", 3.7740, 12.171, 6.145, "alpha-La (dhcp); " + ELEMENTS),
        fcc("Ce", 5.1610, 6.770, "gamma-Ce; " + ELEMENTS),
        dhcp("Pr", 3.6721, 11.8326, 6.773, "alpha-Pr (dhcp); " + ELEMENTS),
        dhcp("Nd", 3.6582, 11.7966, 7.007, "alpha-Nd (dhcp); " + ELEMENTS),
        Crystal("Sm", "R -3 m:H", (3.6290, 26.207),
                [Site("Sm", (0, 0, 0)), Site("Sm", (0, 0, 0.2222))], 7.52,
                "alpha-Sm (9R), hexagonal axes; " + ELEMENTS),
        hcp("Gd", 3.6336, 5.7810, 7.90, ELEMENTS),
        hcp("Tb", 3.6055, 5.6966, 8.23, ELEMENTS),
        hcp("Dy", 3.5915, 5.6501, 8.55, ELEMENTS),
        hcp("Ho", 3.5778, 5.6178, 8.795, ELEMENTS),
        hcp("Er", 3.5592, 5.5850, 9.066, ELEMENTS),
        hcp("Tm", 3.5375, 5.5540, 9.321, ELEMENTS),
        hcp("Lu", 3.5052, 5.5494, 9.841, ELEMENTS),
        hcp("Hf", 3.1946, 5.0511, 13.31, ELEMENTS),
        hcp("Re", 2.7610, 4.4580, 21.02, ELEMENTS),
        hcp("Os", 2.7344, 4.3173, 22.59, ELEMENTS),
        hcp("Ru", 2.7058, 4.2816, 12.45, ELEMENTS),
        fcc("Rh", 3.8034, 12.41, ELEMENTS),
        fcc("Ir", 3.8392, 22.56, ELEMENTS),
        hcp("Cd", 2.9793, 5.6196, 8.69, ELEMENTS),
        hcp("Tl", 3.4566, 5.5248, 11.85, "alpha-Tl; " + ELEMENTS),
        fcc("Th", 5.0842, 11.72, ELEMENTS),
        fcc("Ac", 5.311, 10.07, ELEMENTS),
        Crystal("Pa", "I 4/m m m", (3.925, 3.238), [Site("Pa", (0, 0, 0))], 15.37,
                "body-centred tetragonal Pa; " + ELEMENTS),
        hcp("Tc", 2.735, 4.388, 11.5, ELEMENTS),
        Crystal("Po", "P m -3 m", (3.359,), [Site("Po", (0, 0, 0))], 9.196,
                "alpha-Po, simple cubic; " + ELEMENTS),
        Crystal("Mn", "I -4 3 m", (8.9125,),
                [Site("Mn", (0, 0, 0)), Site("Mn", (0.31787, 0.31787, 0.31787)),
                 Site("Mn", (0.35706, 0.35706, 0.03457)),
                 Site("Mn", (0.08958, 0.08958, 0.28194))], 7.43,
                "alpha-Mn, 58 atoms in the cell; positions: A. C. Lawson et al., J. "
                "Appl. Phys. 76 (1994) 7049; density: G. W. C. Kaye and T. H. Laby, "
                "Tables of Physical and Chemical Constants"),
        Crystal("In", "I 4/m m m", (3.2523, 4.9461), [Site("In", (0, 0, 0))], 7.31,
                ELEMENTS),
        Crystal("Sn", "I 41/a m d:1", (5.8318, 3.1819), [Site("Sn", (0, 0, 0))],
                7.287, "white (beta) tin; " + ELEMENTS),
        diamond("Sn-alpha", "Sn", 6.4892, 5.769,
                "grey (alpha) tin, stable below 13 C; " + ELEMENTS),
        a7("As", 3.7598, 10.5475, 0.22694, 5.727,
           "grey As; z: D. Schiferl and C. S. Barrett, J. Appl. Cryst. 2 (1969) 30; "
           + ELEMENTS),
        a7("Sb", 4.3084, 11.274, 0.23349, 6.685,
           "z: C. S. Barrett, P. Cucka and K. Haefner, Acta Cryst. 16 (1963) 451; "
           + ELEMENTS),
        a7("Bi", 4.5461, 11.8623, 0.23389, 9.78,
           "P. Cucka and C. S. Barrett, Acta Cryst. 15 (1962) 865; " + ELEMENTS),
        Crystal("Te", "P 31 2 1", (4.4572, 5.9290), [Site("Te", (0.2636, 0, T))],
                6.24, "trigonal Te; P. Cherin and P. Unger, Acta Cryst. 23 (1967) "
                "670; " + ELEM_RHO),
        Crystal("Se", "P 31 2 1", (4.3662, 4.9536), [Site("Se", (0.2254, 0, T))],
                4.81, "trigonal (grey) Se; P. Cherin and P. Unger, Inorg. Chem. 6 "
                "(1967) 1589; " + ELEM_RHO),
        Crystal("Ga", "C m c e", (4.5192, 7.6586, 4.5258),
                [Site("Ga", (0, 0.1549, 0.0810))], 5.91,
                "alpha-Ga; B. D. Sharma and J. Donohue, Z. Kristallogr. 117 (1962) "
                "293; " + ELEM_RHO),
        Crystal("P-black", "C m c e", (3.3136, 10.478, 4.3763),
                [Site("P", (0, 0.10168, 0.08056))], 2.69,
                "black phosphorus; A. Brown and S. Rundqvist, Acta Cryst. 19 "
                "(1965) 684; " + ELEM_RHO),
        Crystal("U", "C m c m", (2.8537, 5.8695, 4.9548),
                [Site("U", (0, 0.1025, 0.25))], 19.1,
                "alpha-U; C. S. Barrett, M. H. Mueller and R. L. Hitterman, Phys. "
                "Rev. 129 (1963) 625; " + ELEM_RHO),
    ]


HANDBOOK_MIN = ("J. W. Anthony, R. A. Bideaux, K. W. Bladh and M. C. Nichols, "
                "Handbook of Mineralogy (Mineral Data Publishing)")
MIN_HB = "density: " + HANDBOOK_MIN


def muscovite_sites():
    """Muscovite 2M1 after xraylib's crystal table: one atom of each orbit.
    The tetrahedral sites hold Si 3/4 and Al 1/4; the hydroxyl hydrogen
    stands on its oxygen there."""
    t = [(0.4625, 0.9242, 0.1372), (0.4593, 0.2550, 0.1365)]
    o = [(0.2629, 0.3713, 0.1674), (0.2450, 0.8020, 0.1620), (0.4080, 0.0960, 0.1680),
         (0.4650, 0.9450, 0.0527), (0.4250, 0.2600, 0.0542), (0.4530, 0.5580, 0.0520)]
    return ([Site("K", (0, 0.1016, 0.25)), Site("Al", (0.2484, 0.0871, 0.0016))]
            + [Site("Si", p, occ=0.75) for p in t] + [Site("Al", p, occ=0.25) for p in t]
            + [Site("O", p) for p in o]
            + [Site("H", o[-1], on_oxygen=True)])


def analysers():
    return [
        Crystal("Beryl", "P 6/m c c", (9.215, 9.192),
                [Site("Be", (0.5, 0, 0.25)), Site("Al", (S, T, 0.25)),
                 Site("Si", (0.3875, 0.1159, 0)), Site("O", (0.3100, 0.2366, 0)),
                 Site("O", (0.4988, 0.1455, 0.1453))], 2.64,
                "Be3Al2Si6O18; a, c and positions: G. V. Gibbs, D. W. Breck and "
                "E. P. Meagher, Lithos 1 (1968) 275, as in xraylib, expanded here "
                "with the c glide of P6/mcc (xraylib's table repeats the ring of "
                "z = 0 at z = 1/2 unmirrored, and its a = 9.088 is too short); "
                + MIN_HB),
        Crystal("Muscovite", "C 1 2/c 1", (5.189, 8.995, 20.097, 95.18),
                muscovite_sites(), 2.83,
                "mica KAl2(AlSi3O10)(OH)2, 2M1 polytype; cell and positions from "
                "xraylib's crystal table; density: " + HANDBOOK_MIN
                + ", measured 2.77 - 2.88"),
        Crystal("KDP", "I -4 2 d", (7.4529, 6.9751),
                [Site("K", (0, 0, 0.5)), Site("P", (0, 0, 0)),
                 Site("O", (0.1486, 0.0826, 0.1261)),
                 Site("H", (0.1486, 0.25, 0.125))], 2.338,
                "KH2PO4, paraelectric phase; G. E. Bacon and R. S. Pease, Proc. R. "
                "Soc. A 220 (1953) 397; H at the centre of the O-H-O bond (the "
                "mean of its two half-occupied sites); density: " + CRC),
        Crystal("ADP", "I -4 2 d", (7.4997, 7.5494),
                [Site("N", (0, 0, 0.5)), Site("P", (0, 0, 0)),
                 Site("O", (0.1466, 0.0850, 0.1152)),
                 Site("H", (0.1466, 0.25, 0.125)), Site("H", (0.1251, 0.0301, 0.5477))],
                1.80,
                "NH4H2PO4, paraelectric phase; P, N, O: A. A. Khan and W. H. Baur, "
                "Acta Cryst. B29 (1973) 2721; H of O-H-O at the bond centre, H of "
                "NH4 1.03 A from N towards its four acceptor O (N-O 2.91 A); "
                "density: " + CRC),
        Crystal("PET", "I -4", (6.10, 8.73),
                [Site("C", (0, 0, 0)), Site("C", (0.1623, 0.1230, 0.0974)),
                 Site("O", (0.3164, 0.2459, 0.0019)),
                 Site("H", (0.2535, 0.0062, 0.1676)), Site("H", (0.0739, 0.2371, 0.1713)),
                 Site("H", (0.2910, 0.4033, 0.0005))], 1.396,
                "pentaerythritol C(CH2OH)4; cell and C, O from xraylib's crystal "
                "table (whose Cartesian Angstrom are turned into fractions of its "
                "cell); H placed by geometry: C-H 1.09 A tetrahedral, O-H 0.97 A "
                "towards the acceptor O of the hydrogen bond (O-O 2.70 A); "
                "density: " + CRC),
        Crystal("SrF2", "F m -3 m", (5.7996,),
                [Site("Sr", (0, 0, 0)), Site("F", (0.25, 0.25, 0.25))], 4.24, CRC),
    ]


SCANDATES = ("B. Velickov, V. Kahlenberg, R. Bertram and M. Bernhagen, "
             "Z. Kristallogr. 222 (2007) 466")
CRYSTEC = "substrate data sheets of CrysTec GmbH and MTI Corp."


def substrates():
    lsat_b = [("Al", 1 / 1.7), ("Ta", 0.7 / 1.7)]
    return [
        perovskite("LaAlO3", "La", "Al", "O", 3.7900, 6.52,
                   "pseudocubic cell of the rhombohedral (R-3c) perovskite, as "
                   "substrates are indexed; the tilt of the octahedra is left out; "
                   "a: " + CRYSTEC + "; density: " + CRC),
        Crystal("LSAT", "P m -3 m", (3.868,),
                [Site("La", (0, 0, 0), occ=0.3 / 1.7), Site("Sr", (0, 0, 0), occ=1.4 / 1.7)]
                + [Site(el, (0.5, 0.5, 0.5), occ=q) for el, q in lsat_b]
                + [Site("O", (0, 0.5, 0.5))], 6.74,
                "(LaAlO3)0.3(Sr2AlTaO6)0.7 = (La0.18Sr0.82)(Al0.59Ta0.41)O3, "
                "disordered cubic cell; a, density: " + CRYSTEC),
        perovskite("KTaO3", "K", "Ta", "O", 3.9885, 7.015, "cubic perovskite; " + CRC),
        gdfeo3("NdGaO3", "Nd", "Ga", (5.4276, 5.4979, 7.7078), (0.9917, 0.0430),
               (0.0830, 0.4840), (0.7090, 0.2910, 0.0420), 7.57,
               "Pbnm; L. Vasylechko et al., J. Alloys Compd. 297 (2000) 46; "
               "density: " + CRYSTEC),
        gdfeo3("DyScO3", "Dy", "Sc", (5.4400, 5.7130, 7.8890), (0.9830, 0.0600),
               (0.1150, 0.4570), (0.6930, 0.3040, 0.0560), 6.9,
               "Pbnm; " + SCANDATES + "; density: " + CRYSTEC),
        gdfeo3("GdScO3", "Gd", "Sc", (5.4862, 5.7499, 7.9345), (0.9820, 0.0590),
               (0.1170, 0.4520), (0.6930, 0.3050, 0.0570), 6.6,
               "Pbnm; " + SCANDATES + "; density: " + CRYSTEC),
        gdfeo3("YAlO3", "Y", "Al", (5.180, 5.330, 7.375), (0.9874, 0.0523),
               (0.0860, 0.4750), (0.7040, 0.2960, 0.0440), 5.35,
               "YAP, Pbnm; R. Diehl and G. Brandt, Mater. Res. Bull. 10 (1975) 85; "
               "density: " + CRYSTEC),
        Crystal("YSZ", "F m -3 m", (5.139,),
                [Site("Zr", (0, 0, 0), occ=0.852), Site("Y", (0, 0, 0), occ=0.148),
                 Site("O", (0.25, 0.25, 0.25), occ=0.963)], 6.0,
                "ZrO2 with 8 mol% Y2O3, (Zr0.852Y0.148)O1.926, oxygen vacancies as "
                "a partly filled site; a, density: " + CRYSTEC),
        garnet("YAG", "Y", "Al", "Al", 12.0089, (-0.0306, 0.0512, 0.1500), 4.56,
               "Y3Al5O12; F. Euler and J. A. Bruce, Acta Cryst. 19 (1965) 971; "
               "density: " + CRC),
        garnet("GGG", "Gd", "Ga", "Ga", 12.383, (-0.0275, 0.0572, 0.1495), 7.08,
               "Gd3Ga5O12; a, density: " + CRYSTEC + "; O: garnet position as "
               "refined for GGG (approximate)"),
        Crystal("LiTaO3", "R 3 c:H", (5.1543, 13.7835),
                [Site("Ta", (0, 0, 0)), Site("Li", (0, 0, 0.2821)),
                 Site("O", (0.0534, 0.3396, 0.0695))], 7.46,
                "hexagonal axes; S. C. Abrahams and J. L. Bernstein, J. Phys. Chem. "
                "Solids 28 (1967) 1685; density: " + CRC),
        Crystal("SrLaAlO4", "I 4/m m m", (3.7544, 12.6354),
                [Site("Sr", (0, 0, 0.3590), occ=0.5), Site("La", (0, 0, 0.3590), occ=0.5),
                 Site("Al", (0, 0, 0)), Site("O", (0, 0.5, 0)),
                 Site("O", (0, 0, 0.1660))], 5.92,
                "K2NiF4 type, Sr and La share one site; a, c, density: " + CRYSTEC),
        Crystal("MgF2", "P 42/m n m", (4.6213, 3.0519),
                [Site("Mg", (0, 0, 0)), Site("F", (0.3030, 0.3030, 0))], 3.177,
                "rutile type; W. H. Baur, Acta Cryst. B32 (1976) 2200; density: " + CRC),
        Crystal("Ga2O3", "C 1 2/m 1", (12.214, 3.0371, 5.7981, 103.83),
                [Site("Ga", (0.0904, 0, 0.7948)), Site("Ga", (0.3414, 0, 0.6857)),
                 Site("O", (0.1674, 0, 0.1011)), Site("O", (0.4957, 0, 0.2553)),
                 Site("O", (0.8279, 0, 0.4365))], 5.96,
                "beta-Ga2O3; J. Ahman, G. Svensson and J. Albertsson, Acta Cryst. "
                "C52 (1996) 1336, with their X-ray density"),
        rocksalt("PbS", "Pb", "S", 5.9362, 7.60, "galena; " + CRC),
        Crystal("Bi2Se3", "R -3 m:H", (4.1430, 28.636),
                [Site("Bi", (0, 0, 0.4008)), Site("Se", (0, 0, 0)),
                 Site("Se", (0, 0, 0.2117))], 7.68,
                "hexagonal axes; S. Nakajima, J. Phys. Chem. Solids 24 (1963) 479; "
                "X-ray density: " + MADELUNG),
        Crystal("Bi2Te3", "R -3 m:H", (4.3835, 30.487),
                [Site("Bi", (0, 0, 0.40046)), Site("Te", (0, 0, 0)),
                 Site("Te", (0, 0, 0.2095))], 7.8587,
                "hexagonal axes; S. Nakajima, J. Phys. Chem. Solids 24 (1963) 479; "
                "X-ray density: " + MADELUNG),
        rocksalt("PbTe", "Pb", "Te", 6.4620, 8.24, MADELUNG),
        zincblende("HgTe", "Hg", "Te", 6.4603, 8.08, MADELUNG),
        Crystal("CdZnTe", "F -4 3 m", (6.4433,),
                [Site("Cd", (0, 0, 0), occ=0.9), Site("Zn", (0, 0, 0), occ=0.1),
                 Site("Te", (0.25, 0.25, 0.25))], 5.8,
                "Cd0.9Zn0.1Te, detector grade; a by Vegard's rule between CdTe and "
                "ZnTe (" + MADELUNG + "); density: T. E. Schlesinger et al., Mater. "
                "Sci. Eng. R 32 (2001) 103"),
        Crystal("InGaAs", "F -4 3 m", (5.8687,),
                [Site("In", (0, 0, 0), occ=0.53), Site("Ga", (0, 0, 0), occ=0.47),
                 Site("As", (0.25, 0.25, 0.25))], 5.5,
                "In0.53Ga0.47As lattice-matched to InP; " + MADELUNG),
        rocksalt("TiN", "Ti", "N", 4.2417, 5.39, "osbornite; ICDD PDF 38-1420"),
        Crystal("Si3N4", "P 63/m", (7.6044, 2.9063),
                [Site("Si", (0.1744, 0.7683, 0.25)), Site("N", (0.3297, 0.0302, 0.25)),
                 Site("N", (T, S, 0.25))], 3.19,
                "beta-Si3N4; D. du Boulay, N. Ishizawa, T. Atake, V. Streltsov, K. "
                "Furuya and F. Munakata, Acta Cryst. B60 (2004) 388; density: " + CRC),
        Crystal("BaTiO3", "P 4 m m", (3.992, 4.036),
                [Site("Ba", (0, 0, 0)), Site("Ti", (0.5, 0.5, 0.5274)),
                 Site("O", (0.5, 0.5, 0.9993)), Site("O", (0.5, 0, 0.5125))], 6.02,
                "tetragonal (ferroelectric) phase; cell and positions as in "
                "xrayutilities' predefined materials; density: " + CRC),
        spinel("Fe3O4", [("Fe", 1.0)], [("Fe", 1.0)], 8.3967, 0.2549, 5.17,
               "magnetite; M. E. Fleet, Acta Cryst. B37 (1981) 917; density: " + CRC),
        spinel("CoFe2O4", [("Fe", 1.0)], [("Co", 0.5), ("Fe", 0.5)], 8.392, 0.2560,
               5.29, "inverse spinel, Co and Fe sharing the B site; a: ICDD PDF "
               "22-1086; density: " + CRC),
        spinel("NiFe2O4", [("Fe", 1.0)], [("Ni", 0.5), ("Fe", 0.5)], 8.339, 0.2570,
               5.37, "inverse spinel, Ni and Fe sharing the B site; a: ICDD PDF "
               "10-0325; density: " + CRC),
    ]


def detectors():
    return [
        rocksalt("NaI", "Na", "I", 6.4728, 3.67, CRC),
        Crystal("BGO", "I -4 3 d", (10.5185,),
                [Site("Bi", (0.0876, 0.0876, 0.0876)), Site("Ge", (0.375, 0, 0.25)),
                 Site("O", (0.0603, 0.1277, 0.2871))], 7.13,
                "Bi4Ge3O12 (eulytite); P. Fischer and F. Waldner, Solid State "
                "Commun. 44 (1982) 657; density: " + CRC),
        Crystal("CaWO4", "I 41/a:1", (5.2425, 11.3715),
                [Site("W", (0, 0, 0)), Site("Ca", (0, 0, 0.5)),
                 Site("O", (0.2413, 0.1511, 0.0861))], 6.1,
                "scheelite; R. M. Hazen, L. W. Finger and J. W. E. Mariathasan, J. "
                "Phys. Chem. Solids 46 (1985) 253; density: " + MIN_HB
                + ", measured 6.10 - 6.12"),
        Crystal("Gd2O2S", "P -3 m 1", (3.851, 6.667),
                [Site("Gd", (T, S, 0.2840)), Site("O", (T, S, 0.6290)),
                 Site("S", (0, 0, 0))], 7.34,
                "GOS, La2O2S type; a, c, density: ICDD PDF 26-1422; z: as refined "
                "for the La2O2S type (approximate)"),
    ]


def compounds():
    return [
        rocksalt("AgCl", "Ag", "Cl", 5.5491, 5.56, CRC),
        rocksalt("TiC", "Ti", "C", 4.3274, 4.93, CRC),
        Crystal("WC", "P -6 m 2", (2.9065, 2.8366),
                [Site("W", (0, 0, 0)), Site("C", (T, S, 0.5))], 15.63, CRC),
        fluorite("ThO2", "Th", "O", 5.5971, 10.0, CRC),
        fluorite("UO2", "U", "O", 5.4704, 10.97, CRC),
        Crystal("Fe2O3", "R -3 c:H", (5.0356, 13.7489),
                [Site("Fe", (0, 0, 0.35530)), Site("O", (0.3059, 0, 0.25))], 5.26,
                "hematite, hexagonal axes; L. W. Finger and R. M. Hazen, J. Appl. "
                "Phys. 51 (1980) 5362; density: " + CRC),
        Crystal("Cr2O3", "R -3 c:H", (4.9589, 13.5942),
                [Site("Cr", (0, 0, 0.3475)), Site("O", (0.3058, 0, 0.25))], 5.22,
                "eskolaite, hexagonal axes; L. W. Finger and R. M. Hazen, J. Appl. "
                "Phys. 51 (1980) 5362; density: " + CRC),
        Crystal("Y2O3", "I a -3", (10.604,),
                [Site("Y", (0.25, 0.25, 0.25)), Site("Y", (-0.0327, 0, 0.25)),
                 Site("O", (0.3907, 0.1520, 0.3804))], 5.01,
                "bixbyite type; M. G. Paton and E. N. Maslen, Acta Cryst. 19 (1965) "
                "307; density: " + CRC),
    ]


POLYMERS = "density: manufacturers' data sheets, as collected in NIST XCOM/ESTAR material tables"


def amorphous():
    return [
        # Dry air at 20 C, 101.325 kPa; composition by molecules N2 78.084 %,
        # O2 20.946 %, Ar 0.934 % (CO2 left out); atoms per 100 molecules
        # written as count times occupation.
        Amorphous("Air", [("N", 157, 0.99470), ("O", 42, 0.99743), ("Ar", 1, 0.934)],
                  1.2041e-3, "dry air at 20 C, 1 atm; " + CRC),
        Amorphous("Water", [("H", 2, 1.0), ("O", 1, 1.0)], 0.9982, "H2O at 20 C; " + CRC),
        Amorphous("Helium", [("He", 1, 1.0)], 1.664e-4, "He gas at 20 C, 1 atm; " + CRC),
        Amorphous("Kapton", [("C", 22, 1.0), ("H", 10, 1.0), ("N", 2, 1.0), ("O", 5, 1.0)],
                  1.42, "polyimide C22H10N2O5; " + POLYMERS),
        Amorphous("Mylar", [("C", 10, 1.0), ("H", 8, 1.0), ("O", 4, 1.0)],
                  1.39, "polyethylene terephthalate C10H8O4; " + POLYMERS),
        Amorphous("Polyethylene", [("C", 2, 1.0), ("H", 4, 1.0)],
                  0.93, "(C2H4)n; " + POLYMERS),
        Amorphous("Polypropylene", [("C", 3, 1.0), ("H", 6, 1.0)],
                  0.90, "(C3H6)n; " + POLYMERS),
        Amorphous("Polystyrene", [("C", 8, 1.0), ("H", 8, 1.0)],
                  1.05, "(C8H8)n; " + POLYMERS),
        Amorphous("Polycarbonate", [("C", 16, 1.0), ("H", 14, 1.0), ("O", 3, 1.0)],
                  1.20, "bisphenol-A polycarbonate C16H14O3; " + POLYMERS),
        Amorphous("PMMA", [("C", 5, 1.0), ("H", 8, 1.0), ("O", 2, 1.0)],
                  1.19, "polymethyl methacrylate C5H8O2; " + POLYMERS),
        Amorphous("Teflon", [("C", 2, 1.0), ("F", 4, 1.0)],
                  2.20, "polytetrafluoroethylene (C2F4)n; " + POLYMERS),
        Amorphous("FusedSilica", [("Si", 1, 1.0), ("O", 2, 1.0)],
                  2.201, "amorphous SiO2; " + CRC),
        Amorphous("GlassyCarbon", [("C", 1, 1.0)],
                  1.42, "vitreous carbon, type of density 1.42 (e.g. Sigradur G)"),
        # Formula entries: the code itself is the composition.
        Amorphous("B4C", [], 2.52, "boron carbide; " + CRC),
        Amorphous("BeO", [], 3.01, "beryllia ceramic; " + CRC),
    ] + glasses() + films() + more_polymers() + gases() + tissues()


SCHOTT = "Schott optical glass data sheet"
NIST_MAT = ("composition and density: NIST, M. J. Berger et al., ESTAR/XCOM "
            "material compositions")


def glasses():
    return [
        Amorphous("Borosilicate", oxides([("SiO2", 80.6), ("B2O3", 13.0),
                                          ("Na2O", 4.0), ("Al2O3", 2.3)]), 2.23,
                  "Pyrex-type borosilicate (Corning 7740), oxides in weight %: "
                  "SiO2 80.6, B2O3 13.0, Na2O 4.0, Al2O3 2.3; Corning data sheet"),
        Amorphous("BK7", oxides([("SiO2", 69.13), ("B2O3", 10.75), ("BaO", 3.07),
                                 ("Na2O", 10.40), ("K2O", 6.29), ("As2O3", 0.36)]),
                  2.51, "N-BK7 crown glass; approximate oxide composition in "
                  "weight % (SiO2 69.13, B2O3 10.75, BaO 3.07, Na2O 10.40, "
                  "K2O 6.29, As2O3 0.36); density: " + SCHOTT),
        Amorphous("LeadGlass", by_mass([("O", 0.156453), ("Si", 0.080866),
                                        ("Ti", 0.008092), ("As", 0.002651),
                                        ("Pb", 0.751938)]), 6.22,
                  "lead glass, mass fractions; " + NIST_MAT),
        Amorphous("Zerodur", amounts([("Si", 0.56), ("Al", 0.5), ("P", 0.16),
                                      ("Li", 0.04), ("Ti", 0.02), ("Zr", 0.02),
                                      ("Zn", 0.03), ("O", 2.46)]), 2.53,
                  "glass ceramic by composition Si0.56Al0.5P0.16Li0.04Ti0.02Zr0.02"
                  "Zn0.03O2.46, as in xraydb's material table; density: Schott "
                  "Zerodur data sheet"),
        Amorphous("ULE", amounts([("Si", 0.925), ("Ti", 0.075), ("O", 2)]), 2.205,
                  "titania-silicate glass (Corning 7972) Si0.925Ti0.075O2; density: "
                  "Corning data sheet"),
    ]


def films():
    return [
        Amorphous("SiN-film", [("Si", 3, 1.0), ("N", 4, 1.0)], 3.0,
                  "stoichiometric LPCVD silicon nitride film; typical film density "
                  "2.9 - 3.1 (bulk beta-Si3N4 3.19)"),
        Amorphous("SiO2-film", [("Si", 1, 1.0), ("O", 2, 1.0)], 2.27,
                  "thermal silicon dioxide film; typical density 2.24 - 2.30, "
                  "above fused silica"),
        Amorphous("a-C", [("C", 1, 1.0)], 2.0,
                  "sputtered amorphous carbon; J. Robertson, Mater. Sci. Eng. R 37 "
                  "(2002) 129: 1.8 - 2.2"),
        Amorphous("DLC", [("C", 1, 1.0)], 3.1,
                  "diamond-like carbon as tetrahedral amorphous carbon (ta-C); "
                  "J. Robertson, Mater. Sci. Eng. R 37 (2002) 129: 2.9 - 3.3"),
        Amorphous("Aerogel", [("Si", 1, 1.0), ("O", 2, 1.0)], 0.1,
                  "silica aerogel of density 0.1"),
    ]


def more_polymers():
    return [
        Amorphous("PEEK", [("C", 19, 1.0), ("H", 12, 1.0), ("O", 3, 1.0)], 1.32,
                  "polyether ether ketone (C19H12O3)n; density: Victrex data sheet"),
        Amorphous("ParyleneC", [("C", 8, 1.0), ("H", 7, 1.0), ("Cl", 1, 1.0)], 1.289,
                  "poly(chloro-p-xylylene) (C8H7Cl)n; density: SCS Parylene data sheet"),
        Amorphous("ParyleneN", [("C", 8, 1.0), ("H", 8, 1.0)], 1.11,
                  "poly(p-xylylene) (C8H8)n; density: SCS Parylene data sheet"),
        Amorphous("Nylon6", [("C", 6, 1.0), ("H", 11, 1.0), ("N", 1, 1.0),
                             ("O", 1, 1.0)], 1.14,
                  "polycaprolactam (C6H11NO)n; " + POLYMERS),
        Amorphous("Epoxy", [("C", 21, 1.0), ("H", 24, 1.0), ("O", 4, 1.0)], 1.2,
                  "cured bisphenol-A epoxy, taken as its DGEBA unit C21H24O4; "
                  "densities of cured resins 1.1 - 1.25"),
    ]


GAS = ("gas at 20 C and 101.325 kPa; density: NIST Chemistry WebBook, "
       "thermophysical properties of fluid systems")


def gases():
    return [
        Amorphous("Nitrogen", [("N", 2, 1.0)], 1.1652e-3, "N2 " + GAS),
        Amorphous("Argon", [("Ar", 1, 1.0)], 1.6617e-3, "Ar " + GAS),
        Amorphous("Xenon", [("Xe", 1, 1.0)], 5.4854e-3, "Xe " + GAS),
        Amorphous("Krypton", [("Kr", 1, 1.0)], 3.4835e-3, "Kr " + GAS),
        Amorphous("CO2", [], 1.8393e-3, "CO2 " + GAS),
        Amorphous("Ethanol", [("C", 2, 1.0), ("H", 6, 1.0), ("O", 1, 1.0)], 0.7893,
                  "C2H5OH at 20 C; " + CRC),
    ]


ICRU44 = "ICRU Report 44 (1989), elemental mass fractions in %"


def tissues():
    return [
        Amorphous("SoftTissue", by_mass([("H", 10.2), ("C", 14.3), ("N", 3.4),
                                         ("O", 70.8), ("Na", 0.2), ("P", 0.3),
                                         ("S", 0.3), ("Cl", 0.2), ("K", 0.3)]), 1.06,
                  "soft tissue (ICRU-44), atoms in 100 g; " + ICRU44),
        Amorphous("CorticalBone", by_mass([("H", 3.4), ("C", 15.5), ("N", 4.2),
                                           ("O", 43.5), ("Na", 0.1), ("Mg", 0.2),
                                           ("P", 10.3), ("S", 0.3), ("Ca", 22.5)]),
                  1.92, "cortical bone (ICRU-44), atoms in 100 g; " + ICRU44),
    ]


def symmetry_code(sg, group_name):
    system = sg.crystal_system_str()
    if system == "cubic":
        return 1
    if system == "hexagonal":
        return 2
    if system == "trigonal":
        return 4 if group_name.endswith(":R") else 2
    return {"tetragonal": 3, "orthorhombic": 5, "monoclinic": 6,
            "triclinic": 7}[system]


def wrap(v):
    v = round(v % 1.0, 6)
    return 0.0 if v >= 1.0 else v + 0.0


def same(p, q):
    for u, v in zip(p, q):
        d = abs(u - v)
        if min(d, 1.0 - d) > 1e-4:
            return False
    return True


def expand(ops, xyz):
    """The orbit of one site, sorted so that gemmi's order of operations
    does not reach the file."""
    out = []
    for op in ops:
        p = tuple(wrap(v) for v in op.apply_to_xyz(list(map(float, xyz))))
        if not any(same(p, q) for q in out):
            out.append(p)
    return sorted(out)


def components(cr):
    """List of (element, B, positions) with at most MAX_POSITIONS each."""
    if cr.explicit:
        ops = [gemmi.Op("x,y,z")]
    else:
        ops = list(gemmi.SpaceGroup(cr.group).operations())
    merged = {}
    order = []
    filled = []  # (position, occupation) of every atom so far
    for site in cr.sites:
        key = (site.elem, site.b, site.occ)
        if key not in merged:
            merged[key] = []
            order.append(key)
        for p in expand(ops, site.xyz):
            # a mixed site is one spot shared by several elements whose
            # fractions add up to at most 1
            here = sum(o for q, o in filled if same(p, q))
            if here + site.occ > 1.0 + 1e-6 and not site.on_oxygen:
                raise SystemExit(f"{cr.code}: site {site} overlaps another")
            filled.append((p, site.occ))
            merged[key].append(p)
    out = []
    for key in order:
        pos = merged[key]
        parts = -(-len(pos) // MAX_POSITIONS)
        size = -(-len(pos) // parts)
        for k in range(parts):
            out.append((key[0], key[1], key[2], pos[k * size:(k + 1) * size]))
    if len(out) > MAX_COMPONENTS:
        raise SystemExit(f"{cr.code}: {len(out)} components do not fit")
    return out


def full_lattice(code, lat):
    """a, b, c, alpha, beta, gamma from the independent constants."""
    if code == 1:
        return (lat[0],) * 3 + (90.0,) * 3
    if code == 2:
        return (lat[0], lat[0], lat[1], 90.0, 90.0, 120.0)
    if code == 3:
        return (lat[0], lat[0], lat[1], 90.0, 90.0, 90.0)
    if code == 4:
        return (lat[0],) * 3 + (lat[1],) * 3
    if code == 5:
        return tuple(lat) + (90.0,) * 3
    if code == 6:
        return (lat[0], lat[1], lat[2], 90.0, lat[3], 90.0)
    return tuple(lat)


LATTICE_COUNT = {1: 1, 2: 2, 3: 2, 4: 2, 5: 3, 6: 4, 7: 6}


def cell_volume(a, b, c, al, be, ga):
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    return a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)


def atomic_weight(el):
    import xraydb
    return xraydb.atomic_mass(el)


def cell_density(code, lat, comps):
    mass = sum(atomic_weight(el) * occ * len(pos) for el, _, occ, pos in comps)
    return mass / AVOGADRO * 1e24 / cell_volume(*full_lattice(code, lat))


def num(v):
    """Shortest fixed form that keeps the value: deterministic, readable."""
    s = f"{v:.6f}".rstrip("0")
    return s + "0" if s.endswith(".") else s


def comment(text):
    """Comment lines that stay within the 80 columns that readers take."""
    return ["; " + line for line in textwrap.wrap(text, 76)]


def check_element_volume(cr, code, comps):
    """Cross-check an element's cell against python3-ase's reference state:
    the volume per atom within 2.5 % in length (the reference states are
    partly low-temperature values: the alkali metals come out 1 - 2 % apart).
    Allotropes other than the reference (graphite, grey tin, black
    phosphorus carry other codes) and references that ase cannot build as a
    whole cell (no basis, or a one-atom orthorhombic cell) are left out."""
    from ase.build import bulk
    from ase.data import atomic_numbers, reference_states
    if cr.code not in atomic_numbers:
        return
    ref = reference_states[atomic_numbers[cr.code]]
    if ref is None or ref.get("symmetry") == "orthorhombic":
        return
    try:
        atoms = bulk(cr.code)
    except (ValueError, RuntimeError, KeyError):
        return
    per_atom = cell_volume(*full_lattice(code, cr.lattice)) / sum(len(p) for *_, p in comps)
    ratio = (per_atom / (atoms.get_volume() / len(atoms))) ** (1 / 3)
    if abs(ratio - 1) > 0.025:
        raise SystemExit(f"{cr.code}: atomic volume {per_atom:.3f} A^3 against "
                         f"ase's reference state ({ref['symmetry']}), length ratio "
                         f"{ratio:.4f}")


# Entries of B_293 whose values are copied from the source itself; the
# others are quoted from memory of it.
B_COPIED = {"Si"}


def b_text(code, bs, src):
    if not bs:
        return "Debye-Waller: the element's own entry of atom.zyt"
    memory = code in B_293 and code not in B_COPIED
    return ("Debye-Waller B at 293 K (A^2): "
            + ", ".join(f"{el} {num(b)}" for el, b in bs.items()) + "; " + src
            + ("; values from memory of the source, rounded: to confirm" if memory else ""))


def render_crystal(cr):
    bs, bsrc = thermal(cr)
    cr = replace(cr, sites=[replace(s, b=bs.get(s.elem, 0.0)) for s in cr.sites])
    sg = gemmi.SpaceGroup(cr.group) if not cr.explicit else None
    code = 5 if cr.explicit else symmetry_code(sg, cr.group)
    if len(cr.lattice) != LATTICE_COUNT[code]:
        raise SystemExit(f"{cr.code}: lattice needs {LATTICE_COUNT[code]} numbers")
    comps = components(cr)
    check_element_volume(cr, code, comps)
    rho = cell_density(code, cr.lattice, comps)
    if abs(rho / cr.density - 1.0) > TOLERANCE:
        raise SystemExit(f"{cr.code}: cell density {rho:.4f} against published "
                         f"{cr.density}")
    group = "P n a 21 in the axes of xraylib's cell" if cr.explicit else sg.xhm()
    lines = [f"#{cr.code}"]
    lines += comment(f"{group}; {cr.source}")
    lines += comment(f"lattice at {cr.temperature}; literature density "
                     f"{num(cr.density)} g/cm3, {rho:.4f} from the cell")
    lines += comment(b_text(cr.code, bs, bsrc))
    lines += [f"{len(comps)} {code} {num(cr.density)}",
             " ".join(num(v) for v in cr.lattice)]
    for el, b, occ, pos in comps:
        lines.append(f"{el:<4s} 1 {num(b)} 293" if b else el)
        lines.append(f"{len(pos):3d}{occ:12.5f}")
        lines.extend(" ".join(f"{v:.6f}" for v in p) for p in pos)
    return lines


def render_amorphous(am):
    lines = [f"#{am.code}"] + comment(f"amorphous; {am.source}")
    lines += comment(f"literature density {am.density:.6g} g/cm3")
    lines.append(f"{len(am.comps)} 8 {am.density:.6g}")
    for el, n, occ in am.comps:
        lines.append(el)
        lines.append(f"{n:3d}{occ:12.5f}")
    return lines


HEADER = """\
; coord.zyt - crystal structures and amorphous materials.
; Generated by tools/make_coord.py; do not edit by hand.
;
; Crystals: room-temperature lattice constants and Wyckoff sites from the
; published sources named in each entry (handbooks: O. Madelung, Semiconductors:
; Data Handbook, 2004; S. Adachi, Properties of Group-IV, III-V and II-VI
; Semiconductors, 2005; CRC Handbook of Chemistry and Physics; R. W. G. Wyckoff,
; Crystal Structures), cross-checked with the predefined materials of
; xrayutilities and the crystal table of xraylib.  All atoms of the cell are
; listed, expanded from the space group with gemmi; a mixed site is listed
; once per element with its fraction as occupation.  Each entry gives its
; literature density in its comment and on its first data line; the cell
; reproduces it within 1 % (atomic weights of xraydb).  Debye-Waller: every
; component of a compound, and the elements whose measured B replaces the
; model, carry B at 293 K on the component line (mode 1, B, T0 = 293), with
; the source in the entry's comment (most quoted from memory of it: to
; confirm, docs/materials.md); other element crystals use the element's own
; entry of atom.zyt.
; Amorphous materials: composition per formula unit (count times occupation)
; and density.
;
; Entry: header "#code"; "components symmetry density"; lattice line
; (crystals); per component: element [DW mode, value, T0]; "(I3,G12.5)" count
; and occupation; one "x y z" line per position (crystals).
"""


def render():
    out = [HEADER]
    codes = set()
    for entry in crystals() + amorphous():
        if entry.code in codes or len(entry.code) > NAME_WIDTH:
            raise SystemExit(f"bad or repeated code {entry.code}")
        codes.add(entry.code)
        lines = (render_crystal(entry) if isinstance(entry, Crystal)
                 else render_amorphous(entry))
        out.append("\n".join(lines) + "\n")
    return "".join(out)


def atom_b(path):
    """Element -> (B at 293 K, its source) of atom.zyt: the last record of
    each entry and the comment line that names where it comes from."""
    out, name, last, src = {}, None, None, ""
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    for ln in lines + ["#"]:
        if ln.startswith("#"):
            if name:
                out[name] = (float(last.split()[0]), src)
            name, last, src = ln[1:5].rstrip(), None, ""
        elif name and ln.startswith("; B "):
            src = ln[2:]
        elif name and ln.strip() and not ln.startswith(";"):
            last = ln
    return out


def b_table(atom_path):
    """The Debye-Waller table of docs/materials.md: per crystal the B at
    293 K of each component and its source."""
    own = atom_b(atom_path)
    rows = ["| Code | B at 293 K (A^2) | Source |", "|---|---|---|"]
    for cr in crystals():
        bs, src = thermal(cr)
        if not bs:
            el = cr.sites[0].elem
            bs = {el: own[el][0]}
            src = "atom.zyt: " + own[el][1]
        rows.append(f"| {cr.code} | " + ", ".join(f"{el} {num(b)}" for el, b in bs.items())
                    + f" | {src} |")
    return "\n".join(rows) + "\n"


def main():
    if sys.argv[1:2] == ["--b-table"]:
        sys.stdout.write(b_table(os.path.join(data_file.DATA_DIR, "atom.zyt")))
        return
    data_file.write("coord.zyt", render())


if __name__ == "__main__":
    main()
