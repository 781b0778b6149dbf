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
more than 1 % away from it, and tests/scripts/coord_density.sh checks the
shipped file the same way.  Where a handbook's bulk density differs from the
X-ray density of the cell (non-stoichiometry, porosity) the X-ray density is
listed, and the comment says so.

Lattice constants were cross-checked against xrayutilities' predefined
materials and xraylib's crystal table; they agree within 0.3 % except where
the package is off: xraylib's CsCl (a = 7.02 instead of 4.123), its InAs
(6.036, an old value), xrayutilities' Cr (2.910 instead of 2.8846).

Left out because no source that we may use ships their atomic positions with
hydrogen (xraylib's PET, KAP, RbAP and TlAP lack hydrogen, and its PET holds
Cartesian coordinates where fractions belong): KDP, ADP, PET, KAP, RbAP, TlAP.
Left out for size: garnets (YAG: 160 atoms in 8 sites do not fit in 10
components of 20 positions), micas (Al/Si disorder).

Usage: make_coord.py [output directory]   (default: data/ beside tools/)
"""
import math
import sys
import textwrap
from dataclasses import dataclass, field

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
    b: float = 0.0  # Debye-Waller B at 293 K in A^2; 0: the element's own model


@dataclass
class Crystal:
    code: str
    group: str          # Hermann-Mauguin symbol as gemmi knows it, with setting
    lattice: tuple      # the independent constants of the crystal system
    sites: list
    density: float      # published density, g/cm^3
    source: str
    explicit: bool = False  # sites are already all atoms of the cell


@dataclass
class Amorphous:
    code: str
    comps: list         # (element, atoms, occupation); empty: code is a formula
    density: float
    source: str


T = 1.0 / 3.0
S = 2.0 / 3.0


def fcc(code, a, rho, src):
    return Crystal(code, "F m -3 m", (a,), [Site(code, (0, 0, 0))], rho, src)


def bcc(code, a, rho, src):
    return Crystal(code, "I m -3 m", (a,), [Site(code, (0, 0, 0))], rho, src)


def hcp(code, a, c, rho, src):
    return Crystal(code, "P 63/m m c", (a, c), [Site(code, (T, S, 0.25))], rho, src)


def diamond(code, el, a, rho, src, b=0.0):
    return Crystal(code, "F d -3 m:1", (a,), [Site(el, (0, 0, 0), b)], rho, src)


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


def crystals():
    si_b = 0.4632  # Sears & Shelley, Acta Cryst. A47 (1991) 441, room temperature
    out = [
        # --- elemental semiconductors and carbon
        diamond("Si", "Si", 5.431020511, 2.3290,
                "a: CODATA 2018 d220 (22.5 C); B: V. F. Sears and S. A. Shelley, "
                "Acta Cryst. A47 (1991) 441; density: " + MADELUNG, si_b),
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
    return out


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
    for site in cr.sites:
        key = (site.elem, site.b)
        if key not in merged:
            merged[key] = []
            order.append(key)
        for p in expand(ops, site.xyz):
            if any(same(p, q) for q in merged[key]):
                raise SystemExit(f"{cr.code}: site {site} overlaps another")
            merged[key].append(p)
    out = []
    for key in order:
        pos = merged[key]
        parts = -(-len(pos) // MAX_POSITIONS)
        size = -(-len(pos) // parts)
        for k in range(parts):
            out.append((key[0], key[1], pos[k * size:(k + 1) * size]))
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
    mass = sum(atomic_weight(el) * len(pos) for el, _, pos in comps)
    return mass / AVOGADRO * 1e24 / cell_volume(*full_lattice(code, lat))


def num(v):
    """Shortest fixed form that keeps the value: deterministic, readable."""
    s = f"{v:.6f}".rstrip("0")
    return s + "0" if s.endswith(".") else s


def comment(text):
    """Comment lines that stay within the 80 columns that readers take."""
    return ["; " + line for line in textwrap.wrap(text, 76)]


def render_crystal(cr):
    sg = gemmi.SpaceGroup(cr.group) if not cr.explicit else None
    code = 5 if cr.explicit else symmetry_code(sg, cr.group)
    if len(cr.lattice) != LATTICE_COUNT[code]:
        raise SystemExit(f"{cr.code}: lattice needs {LATTICE_COUNT[code]} numbers")
    comps = components(cr)
    rho = cell_density(code, cr.lattice, comps)
    if abs(rho / cr.density - 1.0) > TOLERANCE:
        raise SystemExit(f"{cr.code}: cell density {rho:.4f} against published "
                         f"{cr.density}")
    group = "P n a 21 in the axes of xraylib's cell" if cr.explicit else sg.hm
    lines = [f"#{cr.code}"]
    lines += comment(f"{group}; {cr.source}; density {cr.density} published, "
                     f"{rho:.4f} from the cell")
    lines += [f"{len(comps)} {code} {num(cr.density)}",
             " ".join(num(v) for v in cr.lattice)]
    for el, b, pos in comps:
        lines.append(f"{el:<4s} 1 {num(b)} 293" if b else el)
        lines.append(f"{len(pos):3d}{1.0:12.5f}")
        lines.extend(" ".join(f"{v:.6f}" for v in p) for p in pos)
    return lines


def render_amorphous(am):
    lines = [f"#{am.code}"] + comment(f"amorphous; {am.source}")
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
; listed, expanded from the space group with gemmi.  Each entry gives its
; published density; the cell reproduces it within 1 % (atomic weights of
; xraydb).  Debye-Waller B at 293 K is given on a component line (mode 1,
; B, T0 = 293) where a measured value is published; other components use the
; element's own model of atom.zyt.
; Amorphous materials: composition per formula unit and density.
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


def main():
    data_file.write("coord.zyt", render())


if __name__ == "__main__":
    main()
