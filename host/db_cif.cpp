#include "db_cif.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>

// gemmi's number formatting through the C library instead of the stb copy
// that Debian leaves out.
#define USE_STD_SNPRINTF
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#include <gemmi/symmetry.hpp>

namespace zytcli {

namespace {

namespace cif = gemmi::cif;

// Two positions closer than this in every fractional coordinate are one.
constexpr double kSamePosition = 0.001;
// A cell length or angle fits the lattice's constraint within these.
constexpr double kLengthTolerance = 1e-3;  // relative
constexpr double kAngleTolerance = 0.05;   // degrees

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
// Hermann-Mauguin name or the number of the tables.
struct Symmetry {
  const gemmi::SpaceGroup* group = nullptr;
  gemmi::GroupOps ops;
};

Symmetry ReadSymmetry(cif::Block& b, const std::array<double, 6>& cell, const Failure& fail) {
  Symmetry s;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    cif::Column col = b.find_values(tag);
    if (!col || col.length() == 0)
      continue;
    std::vector<gemmi::Op> ops;
    for (const std::string& v : col) {
      try {
        ops.push_back(gemmi::parse_triplet(cif::as_string(v)));
      } catch (const std::exception&) {
        fail("invalid symmetry operation " + cif::as_string(v));
      }
    }
    try {
      s.ops = gemmi::split_centering_vectors(ops);
    } catch (const std::exception&) {
      fail("the symmetry operations do not form a space group");
    }
    s.group = gemmi::find_spacegroup_by_ops(s.ops);
    if (!s.group)
      fail("unknown space group: its symmetry operations match no setting of the tables");
    return s;
  }
  if (const std::string* hall = FirstValue(b, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"})) {
    const std::string name = cif::as_string(*hall);
    try {
      s.group = gemmi::find_spacegroup_by_ops(gemmi::symops_from_hall(name.c_str()));
    } catch (const std::exception&) {
      s.group = nullptr;
    }
    if (!s.group)
      fail("unknown space group " + name);
  } else if (const std::string* hm = FirstValue(b, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"})) {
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
  return s;
}

int SymmetryCode(const gemmi::SpaceGroup& g) {
  switch (g.crystal_system()) {
    case gemmi::CrystalSystem::Cubic: return 1;
    case gemmi::CrystalSystem::Hexagonal: return 2;
    case gemmi::CrystalSystem::Trigonal: return g.ext == 'R' ? 4 : 2;
    case gemmi::CrystalSystem::Tetragonal: return 3;
    case gemmi::CrystalSystem::Orthorhombic: return 5;
    case gemmi::CrystalSystem::Monoclinic: return 6;
    case gemmi::CrystalSystem::Triclinic: return 7;
  }
  return 7;
}

// The entry keeps only the independent constants of its lattice, so a cell
// that breaks the lattice's constraints would be changed silently.
void CheckCellFits(const std::array<double, 6>& c, int code, const gemmi::SpaceGroup& g, const Failure& fail) {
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
         " " + Short(c[5]) + " does not fit the " + SymmetryName(code) + " lattice of " + g.xhm());
}

double Wrap(double v) {
  v -= std::floor(v);
  v = std::round(v * 1e6) / 1e6;
  return v >= 1.0 ? 0.0 : v + 0.0;  // + 0.0 turns -0 into 0
}

bool Same(const Fract& p, const Fract& q) {
  for (int i = 0; i < 3; ++i) {
    const double d = std::fabs(p[i] - q[i]);
    if (std::min(d, 1.0 - d) > kSamePosition)
      return false;
  }
  return true;
}

// The orbit of one site, sorted so that the order of the operations does
// not reach the file.
std::vector<Fract> Expand(const gemmi::GroupOps& ops, const gemmi::Fractional& f) {
  std::vector<Fract> out;
  for (const gemmi::Op& op : ops) {
    const std::array<double, 3> r = op.apply_to_xyz({f.x, f.y, f.z});
    const Fract p{Wrap(r[0]), Wrap(r[1]), Wrap(r[2])};
    if (std::none_of(out.begin(), out.end(), [&](const Fract& q) { return Same(p, q); }))
      out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

double Temperature(cif::Block& b, const Failure& fail) {
  const std::string* v = FirstValue(b, {"_diffrn_ambient_temperature", "_cell_measurement_temperature"});
  if (!v)
    return kRoomTemperature;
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

}  // namespace

Entry ReadCifEntry(const std::string& path, const std::string& block_name, const std::string& code) {
  const Failure fail{path};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    fail("cannot be read");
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
  e.symmetry = SymmetryCode(*sym.group);
  CheckCellFits(e.cell, e.symmetry, *sym.group, fail);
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

  std::map<std::string, std::size_t> by_key;
  std::vector<double> weights;
  for (const auto& site : st.sites) {
    const std::string label = site.label;
    if (site.element == gemmi::El::X)
      fail("site " + label + ": unknown element " + site.type_symbol);
    if (!std::isfinite(site.fract.x) || !std::isfinite(site.fract.y) || !std::isfinite(site.fract.z))
      fail("site " + label + ": no fractional coordinates");
    if (!(site.occ > 0 && site.occ <= 1))
      fail("site " + label + ": occupancy " + Short(site.occ) + " is outside 0 to 1");
    // Written with five decimals; a zero there would read as a full site.
    if (site.occ < 0.000005)
      fail("site " + label + ": occupancy " + Short(site.occ) + " is below 0.00001");
    if (!std::isfinite(site.u_iso) || site.u_iso < 0)
      fail("site " + label + ": invalid displacement parameter");
    Component c;
    c.element = site.element.name();
    if (site.u_iso > 0)
      c.b = 8 * std::numbers::pi * std::numbers::pi * site.u_iso;
    c.occupancy = site.occ;
    char key[128];
    // Sites that look alike as written share a component.
    std::snprintf(key, sizeof key, "%s|%.6f|%.5f", c.element.c_str(), c.b.value_or(-1), c.occupancy);
    auto [it, fresh] = by_key.try_emplace(key, e.components.size());
    if (fresh) {
      e.components.push_back(c);
      weights.push_back(site.element.weight());
    }
    Component& into = e.components[it->second];
    into.sites.push_back(label);
    for (const Fract& p : Expand(sym.ops, site.fract))
      if (std::none_of(into.positions.begin(), into.positions.end(), [&](const Fract& q) { return Same(p, q); }))
        into.positions.push_back(p);
  }
  try {
    CheckLayout(e);
  } catch (const ImportError& x) {
    fail(x.what());
  }

  e.density = e.cif_density.value_or(std::round(CellDensity(e, weights) * 1e4) / 1e4);
  e.comments.push_back("imported from " + FileName(path) + ", block " + Printable(block.name));
  char line[160];
  std::snprintf(line, sizeof line, "%s; %g K; density %.4f from the cell", sym.group->xhm().c_str(), e.temperature,
                CellDensity(e, weights));
  e.comments.push_back(line);
  for (auto& c : e.comments)
    if (c.size() > 76)
      c.resize(76);
  return e;
}

}  // namespace zytcli
