#include "db_cif.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <set>

// gemmi's number formatting through the C library instead of the stb copy
// that Debian leaves out.
#define USE_STD_SNPRINTF
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#include <gemmi/symmetry.hpp>

namespace zytcli {

namespace {

namespace cif = gemmi::cif;

// Two images of a site closer than this in the cell are one atom: positions
// written with three decimals on a symmetry element fall well within it.
constexpr double kSameAtom = 0.05;  // Angstrom
// A cell length or angle fits the lattice's constraint within these.
constexpr double kLengthTolerance = 1e-3;  // relative
constexpr double kAngleTolerance = 0.05;   // degrees
// The order of the largest space group in a conventional cell (F m -3 m).
constexpr std::size_t kMaxOperations = 192;
// Text of a comment line behind its "; ", so that it fits a record.
constexpr std::size_t kCommentWidth = 76;

struct Failure {
  std::string file;
  [[noreturn]] void operator()(const std::string& what) const { throw ImportError(file + ": " + what); }
};

// The first value of a tag, as a pair or in a loop; null when missing.
const std::string* Value(cif::Block& b, const char* tag) {
  cif::Column c = b.find_values(tag);
  if (!c || c.length() == 0 || cif::is_null(c.at(0)))
    return nullptr;
  return &c.at(0);
}

const std::string* FirstValue(cif::Block& b, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (const std::string* v = Value(b, t))
      return v;
  return nullptr;
}

std::string Short(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

bool HasSites(cif::Block& b) { return static_cast<bool>(b.find_values("_atom_site_fract_x")); }

cif::Block& ChooseBlock(cif::Document& doc, const std::string& name, const Failure& fail) {
  if (doc.blocks.empty())
    fail("no data block");
  if (!name.empty()) {
    if (cif::Block* b = doc.find_block(name))
      return *b;
    std::string names;
    for (const auto& b : doc.blocks)
      names += (names.empty() ? "" : ", ") + b.name;
    fail("no data block " + name + " (it holds " + names + ")");
  }
  std::vector<cif::Block*> with_sites;
  for (auto& b : doc.blocks)
    if (HasSites(b))
      with_sites.push_back(&b);
  if (with_sites.size() > 1) {
    std::string names;
    for (const auto* b : with_sites)
      names += (names.empty() ? "" : ", ") + b->name;
    fail("several structures (blocks " + names + "); choose one with --block");
  }
  return with_sites.empty() ? doc.blocks.front() : *with_sites.front();
}

std::array<double, 6> ReadCell(cif::Block& b, const Failure& fail) {
  static const char* const tags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                     "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  std::array<double, 6> cell{};
  for (int i = 0; i < 6; ++i) {
    const std::string* v = Value(b, tags[i]);
    if (!v) {
      if (i < 3)
        fail("no unit cell (" + std::string(tags[i]) + " is missing)");
      cell[static_cast<std::size_t>(i)] = 90.0;  // angles left out are right angles
      continue;
    }
    const double x = cif::as_number(*v);
    const bool ok = i < 3 ? x > 0 && std::isfinite(x) : x > 0 && x < 180;
    if (!ok)
      fail("invalid unit cell: " + std::string(tags[i]) + " " + *v);
    cell[static_cast<std::size_t>(i)] = x;
  }
  constexpr double kDeg = std::numbers::pi / 180.0;
  const double ca = std::cos(cell[3] * kDeg), cb = std::cos(cell[4] * kDeg), cg = std::cos(cell[5] * kDeg);
  if (1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg <= 1e-9)
    fail("invalid unit cell: the angles " + Short(cell[3]) + " " + Short(cell[4]) + " " + Short(cell[5]) +
         " enclose no volume");
  return cell;
}

// The space group and the operations that expand the sites: the listed
// operations when given (they fix the setting), else the Hall symbol, the
// Hermann-Mauguin name or the number of the tables. Operations that form a
// group in a setting the tables do not hold (an origin of the file's own)
// still expand the sites; the crystal system then comes from their
// rotation parts.
struct Symmetry {
  const gemmi::SpaceGroup* group = nullptr;  // null: a non-standard setting
  gemmi::GroupOps ops;
  std::string name;  // as the output and the entry's comment give it
};

bool IsGroup(const std::vector<gemmi::Op>& ops) {
  const std::set<gemmi::Op> all(ops.begin(), ops.end());
  if (!all.count(gemmi::Op::identity()))
    return false;
  for (const gemmi::Op& a : ops)
    for (const gemmi::Op& b : ops)
      if (!all.count(a * b))
        return false;
  return true;
}

// A rotation that maps c onto itself and the a-b plane onto itself.
bool KeepsC(const gemmi::Op& op) {
  return op.rot[0][2] == 0 && op.rot[1][2] == 0 && op.rot[2][0] == 0 && op.rot[2][1] == 0;
}

// The symmetry code of a group from its rotation parts alone: the highest
// axis decides, and for the lower systems the count of two-fold rotations
// and mirrors.
int SymmetryCodeOfRotations(const gemmi::GroupOps& g) {
  int threefold = 0, twofold = 0;
  bool six = false, four = false, three_along_c = false;
  for (const gemmi::Op& op : g.sym_ops) {
    const int t = std::abs(op.rot_type());
    six = six || t == 6;
    four = four || t == 4;
    if (t == 3) {
      ++threefold;
      three_along_c = three_along_c || KeepsC(op);
    }
    if (t == 2)
      ++twofold;
  }
  if (threefold >= 8)
    return 1;
  if (six)
    return 2;
  if (threefold > 0)
    return three_along_c ? 2 : 4;
  if (four)
    return 3;
  if (twofold >= 3)
    return 5;
  return twofold > 0 ? 6 : 7;
}

std::string NameInFile(cif::Block& b) {
  const std::string* hm = FirstValue(b, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"});
  return hm ? cif::as_string(*hm) : std::string();
}

// The group of the tables that the operations make, or their own
// non-standard setting.
Symmetry Identified(gemmi::GroupOps ops, cif::Block& b) {
  Symmetry s;
  s.ops = std::move(ops);
  s.group = gemmi::find_spacegroup_by_ops(s.ops);
  if (s.group) {
    s.name = s.group->xhm();
  } else {
    const std::string hm = NameInFile(b);
    s.name = (hm.empty() ? "" : hm + ", ") + "non-standard setting";
  }
  return s;
}

Symmetry ReadSymmetry(cif::Block& b, const std::array<double, 6>& cell, const Failure& fail) {
  Symmetry s;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    cif::Column col = b.find_values(tag);
    if (!col || col.length() == 0)
      continue;
    std::vector<gemmi::Op> ops;
    for (const std::string& v : col) {
      gemmi::Op op;
      try {
        op = gemmi::parse_triplet(cif::as_string(v));
      } catch (const std::exception&) {
        fail("invalid symmetry operation " + cif::as_string(v));
      }
      // x-1/3 is x+2/3: translations are taken modulo the cell.
      op.wrap();
      if (std::find(ops.begin(), ops.end(), op) != ops.end())
        continue;
      if (ops.size() == kMaxOperations)
        fail("more than " + std::to_string(kMaxOperations) +
             " symmetry operations: no space group in a conventional cell has as many");
      ops.push_back(op);
    }
    if (!IsGroup(ops))
      fail("the symmetry operations do not form a group");
    return Identified(gemmi::split_centering_vectors(ops), b);
  }
  if (const std::string* hall = FirstValue(b, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"})) {
    const std::string name = cif::as_string(*hall);
    gemmi::GroupOps ops;
    try {
      ops = gemmi::symops_from_hall(name.c_str());
    } catch (const std::exception&) {
      fail("unknown space group " + name);
    }
    return Identified(std::move(ops), b);
  }
  if (const std::string* hm = FirstValue(b, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"})) {
    const std::string name = cif::as_string(*hm);
    s.group = gemmi::find_spacegroup_by_name(name, cell[3], cell[5]);
    if (!s.group)
      fail("unknown space group " + name);
  } else if (const std::string* num = FirstValue(b, {"_space_group_IT_number", "_symmetry_Int_Tables_number"})) {
    const double n = cif::as_number(*num);
    const gemmi::SpaceGroup* ref = nullptr;
    if (n >= 1 && n <= 230 && n == std::floor(n)) {
      for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main)
        if (sg.number == static_cast<int>(n) && sg.is_reference_setting()) {
          ref = &sg;
          break;
        }
    }
    if (!ref)
      fail("unknown space group number " + *num);
    // The number alone gives the hexagonal axes of a rhombohedral group;
    // a rhombohedral cell asks for the other setting.
    s.group = gemmi::find_spacegroup_by_name(ref->xhm().substr(0, ref->xhm().find(':')), cell[3], cell[5]);
    if (!s.group)
      s.group = ref;
  } else {
    fail("unknown space group: no name, number or symmetry operations");
  }
  s.ops = s.group->operations();
  s.name = s.group->xhm();
  return s;
}

int SymmetryCode(const Symmetry& s) {
  if (!s.group)
    return SymmetryCodeOfRotations(s.ops);
  switch (s.group->crystal_system()) {
    case gemmi::CrystalSystem::Cubic: return 1;
    case gemmi::CrystalSystem::Hexagonal: return 2;
    case gemmi::CrystalSystem::Trigonal: return s.group->ext == 'R' ? 4 : 2;
    case gemmi::CrystalSystem::Tetragonal: return 3;
    case gemmi::CrystalSystem::Orthorhombic: return 5;
    case gemmi::CrystalSystem::Monoclinic: return 6;
    case gemmi::CrystalSystem::Triclinic: return 7;
  }
  return 7;
}

// The entry keeps only the independent constants of its lattice, so a cell
// that breaks the lattice's constraints would be changed silently.
void CheckCellFits(const std::array<double, 6>& c, int code, const std::string& group, const Failure& fail) {
  auto len = [&](int i, int j) { return std::fabs(c[i] - c[j]) <= kLengthTolerance * c[j]; };
  auto ang = [&](int i, double v) { return std::fabs(c[i] - v) <= kAngleTolerance; };
  bool ok = true;
  switch (code) {
    case 1: ok = len(1, 0) && len(2, 0) && ang(3, 90) && ang(4, 90) && ang(5, 90); break;
    case 2: ok = len(1, 0) && ang(3, 90) && ang(4, 90) && ang(5, 120); break;
    case 3: ok = len(1, 0) && ang(3, 90) && ang(4, 90) && ang(5, 90); break;
    case 4: ok = len(1, 0) && len(2, 0) && ang(4, c[3]) && ang(5, c[3]); break;
    case 5: ok = ang(3, 90) && ang(4, 90) && ang(5, 90); break;
    case 6:
      if (ang(3, 90) && ang(4, 90) && !ang(5, 90))
        fail("monoclinic cell with unique axis c (gamma " + Short(c[5]) +
             "): an entry holds beta only; give the cell with unique axis b");
      if (ang(4, 90) && ang(5, 90) && !ang(3, 90))
        fail("monoclinic cell with unique axis a (alpha " + Short(c[3]) +
             "): an entry holds beta only; give the cell with unique axis b");
      ok = ang(3, 90) && ang(5, 90);
      break;
    default: break;
  }
  if (!ok)
    fail("the cell " + Short(c[0]) + " " + Short(c[1]) + " " + Short(c[2]) + " " + Short(c[3]) + " " + Short(c[4]) +
         " " + Short(c[5]) + " does not fit the " + SymmetryName(code) + " lattice of " + group);
}

double Wrap(double v) {
  v -= std::floor(v);
  v = std::round(v * 1e6) / 1e6;
  return v >= 1.0 ? 0.0 : v + 0.0;  // + 0.0 turns -0 into 0
}

// Two positions are one atom when some lattice translation brings them
// closer than kSameAtom; the neighbouring cells count too, since in an
// oblique cell the nearest image need not be the one of the reduced
// difference.
bool SameAtom(const gemmi::UnitCell& cell, const Fract& p, const Fract& q) {
  double d[3];
  for (int i = 0; i < 3; ++i)
    d[i] = p[i] - q[i] - std::round(p[i] - q[i]);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k) {
        const gemmi::Position r = cell.orthogonalize(gemmi::Fractional(d[0] + i, d[1] + j, d[2] + k));
        if (r.length() < kSameAtom)
          return true;
      }
  return false;
}

void AddAtom(const gemmi::UnitCell& cell, std::vector<Fract>& atoms, const Fract& p) {
  if (std::none_of(atoms.begin(), atoms.end(), [&](const Fract& q) { return SameAtom(cell, p, q); }))
    atoms.push_back(p);
}

// The orbit of one site, sorted so that the order of the operations does
// not reach the file.
std::vector<Fract> Expand(const gemmi::UnitCell& cell, const gemmi::GroupOps& ops, const gemmi::Fractional& f) {
  std::vector<Fract> out;
  for (const gemmi::Op& op : ops) {
    const std::array<double, 3> r = op.apply_to_xyz({f.x, f.y, f.z});
    AddAtom(cell, out, {Wrap(r[0]), Wrap(r[1]), Wrap(r[2])});
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<double> Temperature(cif::Block& b, const Failure& fail) {
  const std::string* v = FirstValue(b, {"_diffrn_ambient_temperature", "_cell_measurement_temperature"});
  if (!v)
    return std::nullopt;
  const double t = cif::as_number(*v);
  if (!(t > 0) || !std::isfinite(t))
    fail("invalid temperature " + *v);
  return t;
}

// A name from outside as it may stand on a comment line: one line, printable.
std::string Printable(std::string s) {
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e)
      ch = '?';
  return s;
}

std::string FileName(const std::string& path) { return Printable(std::filesystem::path(path).filename().string()); }

constexpr double kUToB = 8 * std::numbers::pi * std::numbers::pi;

// A number of the CIF; none for '?', '.' or a text that is no number.
std::optional<double> Number(const std::string& v) {
  if (cif::is_null(v))
    return std::nullopt;
  const double x = cif::as_number(v);
  if (std::isnan(x))
    return std::nullopt;
  return x;
}

// U_iso of each row of the site loop, from U_iso or B_iso; none where the
// file gives neither (gemmi reads a '?' there as 0, which would pass for a
// measured rigid atom).
// Labels of the sites that carry hydrogen atoms the site loop does not list.
std::vector<std::string> WithAttachedHydrogens(cif::Block& b) {
  std::vector<std::string> out;
  for (auto row : b.find("_atom_site_", {"label", "attached_hydrogens"}))
    if (const std::optional<double> n = Number(row[1]); n && *n > 0)
      out.push_back(Printable(cif::as_string(row[0])));
  return out;
}

std::vector<std::optional<double>> IsotropicU(cif::Block& b) {
  std::vector<std::optional<double>> out;
  for (auto row : b.find("_atom_site_", {"label", "?U_iso_or_equiv", "?B_iso_or_equiv"})) {
    std::optional<double> u;
    if (row.has(1))
      u = Number(row[1]);
    if (!u && row.has(2))
      if (const std::optional<double> bv = Number(row[2]))
        u = *bv / kUToB;
    out.push_back(u);
  }
  return out;
}

// The anisotropic U tensors by site label, from U_ij or B_ij; a row with any
// of its six values missing gives none.
std::map<std::string, gemmi::SMat33<double>> AnisotropicU(cif::Block& b) {
  std::map<std::string, gemmi::SMat33<double>> out;
  for (auto row : b.find("_atom_site_aniso_", {"label", "?U_11", "?U_22", "?U_33", "?U_12", "?U_13", "?U_23",
                                               "?B_11", "?B_22", "?B_33", "?B_12", "?B_13", "?B_23"})) {
    for (int first : {1, 7}) {
      double v[6];
      bool all = true;
      for (int i = 0; i < 6 && all; ++i) {
        const std::optional<double> x = row.has(first + i) ? Number(row[first + i]) : std::nullopt;
        all = x.has_value();
        v[i] = x.value_or(0) / (first == 1 ? 1.0 : kUToB);
      }
      if (all) {
        out.try_emplace(cif::as_string(row[0]), gemmi::SMat33<double>{v[0], v[1], v[2], v[3], v[4], v[5]});
        break;
      }
    }
  }
  return out;
}

}  // namespace

Entry ReadCifEntry(const std::string& path, const std::string& block_name, const std::string& code,
                   double missing_b) {
  const Failure fail{path};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    fail("cannot be read");
  if (!(missing_b >= 0 && std::isfinite(missing_b)))
    fail("--b " + Short(missing_b) + ": a Debye-Waller B is a number of square Angstrom, 0 or more");
  cif::Document doc;
  try {
    doc = cif::read_file(path);
  } catch (const std::exception& e) {
    // The parser's messages begin with the file name and the line.
    const std::string what = e.what();
    throw ImportError(what.rfind(path, 0) == 0 ? what : path + ": " + what);
  }
  cif::Block& block = ChooseBlock(doc, block_name, fail);

  Entry e;
  e.code = code.empty() ? block.name : code;
  try {
    CheckCode(e.code);
  } catch (const ImportError& x) {
    fail(x.what());
  }
  e.cell = ReadCell(block, fail);
  if (!HasSites(block))
    fail("no atom sites (_atom_site_fract_x, _y, _z)");
  const Symmetry sym = ReadSymmetry(block, e.cell, fail);
  e.symmetry = SymmetryCode(sym);
  CheckCellFits(e.cell, e.symmetry, sym.name, fail);
  e.temperature = Temperature(block, fail);
  if (const std::string* d = Value(block, "_exptl_crystal_density_diffrn")) {
    const double rho = cif::as_number(*d);
    if (rho > 0 && std::isfinite(rho))
      e.cif_density = rho;
  }

  gemmi::SmallStructure st;
  try {
    st = gemmi::make_small_structure_from_block(block);
  } catch (const std::exception& ex) {
    fail(ex.what());
  }
  if (st.sites.empty())
    fail("no atom sites (_atom_site_fract_x, _y, _z)");
  auto placed = [](const gemmi::SmallStructure::Site& s) {
    return std::isfinite(s.fract.x) && std::isfinite(s.fract.y) && std::isfinite(s.fract.z);
  };
  // Each site is at least one atom of the cell.
  constexpr std::size_t kMaxAtoms = static_cast<std::size_t>(kMaxComponents * kMaxPositions);
  if (st.sites.size() > kMaxAtoms)
    fail(std::to_string(st.sites.size()) + " atom sites; an entry holds at most " + std::to_string(kMaxComponents) +
         " components of " + std::to_string(kMaxPositions) + " positions");
  if (std::none_of(st.sites.begin(), st.sites.end(), placed))
    fail("the atom sites have no coordinates (_atom_site_fract_x, _y, _z hold no numbers)");
  const std::vector<std::optional<double>> u_iso = IsotropicU(block);
  const std::map<std::string, gemmi::SMat33<double>> u_aniso = AnisotropicU(block);
  const gemmi::UnitCell cell(e.cell[0], e.cell[1], e.cell[2], e.cell[3], e.cell[4], e.cell[5]);

  std::map<std::string, std::size_t> by_key;
  std::vector<double> weights;
  std::vector<std::string> from_aniso, without_b, charged;
  for (std::size_t i = 0; i < st.sites.size(); ++i) {
    const auto& site = st.sites[i];
    const std::string label = site.label.empty() ? std::to_string(i + 1) + " (no label)" : Printable(site.label);
    if (!placed(site))
      fail("site " + label + ": no fractional coordinates");
    if (site.element == gemmi::El::X)
      fail("site " + label + ": " +
           (site.type_symbol.empty() ? std::string("no element (no type symbol, and the label names none)")
                                     : "unknown element " + Printable(site.type_symbol)));
    if (!(site.occ > 0 && site.occ <= 1))
      fail("site " + label + ": occupancy " + Short(site.occ) + " is outside 0 to 1");
    // Written with five decimals; a zero there would read as a full site.
    if (site.occ < 0.000005)
      fail("site " + label + ": occupancy " + Short(site.occ) + " is below 0.00001");
    Component c;
    c.element = site.element.name();
    c.occupancy = site.occ;
    const std::optional<double> u = i < u_iso.size() ? u_iso[i] : std::nullopt;
    const auto aniso = u_aniso.find(site.label);
    if (u) {
      c.b = kUToB * *u;
    } else if (aniso != u_aniso.end()) {
      c.b = kUToB * cell.calculate_u_eq(aniso->second);
      from_aniso.push_back(label);
    } else {
      c.b = missing_b;
      without_b.push_back(label);
    }
    if (!std::isfinite(c.b) || c.b < 0)
      fail("site " + label + ": invalid displacement parameter");
    if (site.charge != 0)
      charged.push_back(Printable(site.type_symbol));
    char key[128];
    // Sites that look alike as written share a component.
    std::snprintf(key, sizeof key, "%s|%.6f|%.5f", c.element.c_str(), c.b, c.occupancy);
    auto [it, fresh] = by_key.try_emplace(key, e.components.size());
    if (fresh) {
      e.components.push_back(c);
      weights.push_back(site.element.weight());
    }
    Component& into = e.components[it->second];
    into.sites.push_back(label);
    for (const Fract& p : Expand(cell, sym.ops, site.fract))
      AddAtom(cell, into.positions, p);
    // No layout holds more; stopping here also keeps the comparison of
    // every new atom with those before it short on a file of many sites.
    std::size_t atoms = 0;
    for (const Component& each : e.components)
      atoms += each.positions.size();
    if (atoms > kMaxAtoms)
      fail("more than " + std::to_string(kMaxAtoms) + " atoms in the cell (from site " + label +
           " on); an entry holds at most " + std::to_string(kMaxComponents) + " components of " +
           std::to_string(kMaxPositions) + " positions");
  }
  const double cell_density = CellDensity(e, weights);
  SplitComponents(e);
  try {
    CheckLayout(e);
  } catch (const ImportError& x) {
    fail(x.what());
  }

  e.density = e.cif_density.value_or(std::round(cell_density * 1e4) / 1e4);
  if (!sym.group)
    e.notes.push_back("Non-standard setting (" + std::string(SymmetryName(e.symmetry)) + "): the CIF's " +
                      std::to_string(sym.ops.order()) + " symmetry operations expand the sites");
  auto sites = [](const std::vector<std::string>& s) { return (s.size() == 1 ? "site " : "sites ") + SiteList(s); };
  if (!from_aniso.empty())
    e.notes.push_back("B from the U_ij (B_eq) for " + sites(from_aniso));
  if (!without_b.empty())
    e.notes.push_back("B = " + Short(missing_b) + " A^2 for " + sites(without_b) +
                      ": the CIF gives no displacements for " + (without_b.size() == 1 ? "it" : "them") +
                      " (--b sets another value)");
  if (e.temperature)
    e.notes.push_back("Measured at " + Short(*e.temperature) +
                      " K; the B values hold as given at any sample temperature");
  if (!from_aniso.empty())
    e.ignored.push_back("the anisotropy of the U_ij");
  if (const std::vector<std::string> h = WithAttachedHydrogens(block); !h.empty())
    e.ignored.push_back("the hydrogen atoms attached to " + sites(h) + " (_atom_site_attached_hydrogens)");
  if (!charged.empty()) {
    std::sort(charged.begin(), charged.end());
    charged.erase(std::unique(charged.begin(), charged.end()), charged.end());
    e.ignored.push_back("the ionic charges (" + SiteList(charged) + "): atom.zyt holds neutral atoms");
  }

  e.comments.push_back("imported from " + FileName(path) + ", block " + Printable(block.name));
  char line[160];
  std::snprintf(line, sizeof line, "%s; density %.4f from the cell", Printable(sym.name).c_str(), cell_density);
  e.comments.push_back(line);
  for (const std::string& note : e.notes)
    for (const std::string& l : Wrapped(note, kCommentWidth))
      e.comments.push_back(l);
  for (auto& c : e.comments)
    if (c.size() > kCommentWidth)
      c.resize(kCommentWidth);
  return e;
}

}  // namespace zytcli
