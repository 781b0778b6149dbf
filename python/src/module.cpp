// zyt._zyt: the Python module's native part, the host library bound
// directly. The Python package turns its arguments into the host's request
// here, and the results come back in the shape of the program's JSON.
//
// The module leaves ZYT and ZYT_LIST undefined: the package loads
// libzyt.so and libzyt_list.so with RTLD_GLOBAL before it imports this
// module, from the directory it finds them in. Every computing call is made
// with the package's lock of that library held; the GIL is released only
// while a library computes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "calc_request.h"
#include "data_dir.h"
#include "db_cif.h"
#include "db_import.h"
#include "derived.h"
#include "dynamical.h"
#include "energy.h"
#include "filter.h"
#include "list_request.h"
#include "mirror.h"
#include "reasons.h"
#include "report.h"
#include "request.h"
#include "scan_series.h"
#include "symmetry.h"
#include "zyt.h"
#include "zyt_call.h"

namespace py = pybind11;
using namespace zytcli;

namespace {

// ------------------------------------------------------------ arguments

[[noreturn]] void Refuse(const std::string& what) { throw py::value_error(what); }

std::string Repr(py::handle h) { return py::repr(h).cast<std::string>(); }

bool IsText(py::handle h) { return py::isinstance<py::str>(h); }

// Takes only a real Python str and never converts: a number given as a code is refused with its
// repr instead of being read as text.
std::string Text(py::handle h, const char* what) {
  if (!IsText(h))
    Refuse(std::string(what) + ": expected a text, got " + Repr(h));
  return h.cast<std::string>();
}

// A Miller index: an integer of any kind (numpy's too), or a real of
// integral value; anything else is refused, not cut to an integer.
int Index(py::handle h) {
  // PyIndex_Check is true for types that offer __index__, so Python and numpy integers take this
  // exact path, and only the rest go through a double. PyNumber_Index returns a new reference,
  // hence the steal.
  if (PyIndex_Check(h.ptr())) {
    const py::int_ i = py::reinterpret_steal<py::int_>(PyNumber_Index(h.ptr()));
    if (!i)
      throw py::error_already_set();
    const long long v = PyLong_AsLongLong(i.ptr());
    // -1 is both a valid index and the error value of PyLong_AsLongLong, so only a pending Python
    // error tells them apart. An index of -1 passes; an integer too large for long long raises
    // Python's own OverflowError here.
    if (v == -1 && PyErr_Occurred())
      throw py::error_already_set();
    if (v < INT32_MIN || v > INT32_MAX)
      Refuse("hkl: " + Repr(h) + " is out of range");
    return static_cast<int>(v);
  }
  // numpy reals such as float32 are not subclasses of Python's float, so the is_integer attribute
  // admits them. 2.0 gives 2, while 2.5 falls through to the refusal below.
  if (PyFloat_Check(h.ptr()) || py::hasattr(h, "is_integer")) {
    const double d = py::float_(py::reinterpret_borrow<py::object>(h));
    // The finite test and the range test come before the cast, because casting a NaN, an infinity
    // or a value outside int's range is undefined in C++.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= INT32_MAX)
      return static_cast<int>(d);
  }
  Refuse("hkl: " + Repr(h) + " is not an integer index");
}

// Wider than it sounds: a numpy array also passes these checks, so callers that need a scalar must
// rule out containers themselves, as Reflections does with __len__.
bool IsNumber(py::handle h) { return PyIndex_Check(h.ptr()) || PyFloat_Check(h.ptr()) || PyNumber_Check(h.ptr()); }

// Text goes to ParseHkl whole. Anything else is iterated, each item checked by Index, and the
// values also joined into a text: (1, 1, -1) gives the vector 1, 1, -1 and "1,1,-1". How many
// indices are acceptable is left to HklFromIndices.
Miller OneReflection(py::handle m) {
  if (IsText(m))
    return ParseHkl(m.cast<std::string>());
  std::vector<int> v;
  std::string text;
  for (py::handle i : py::iter(m)) {
    v.push_back(Index(i));
    text += (text.empty() ? "" : ",") + std::to_string(v.back());
  }
  return HklFromIndices(v, text);
}

// One reflection or several: a text, (h, k, l), a list of them, an n x 3 or
// n x 4 array.
std::vector<Miller> Reflections(py::handle hkl) {
  std::vector<Miller> out;
  if (hkl.is_none())
    return out;
  if (IsText(hkl))
    return {OneReflection(hkl)};
  // The items are collected first because they are walked twice, once to classify and once to
  // convert; a generator would be used up after the first pass.
  py::list items;
  for (py::handle i : py::iter(hkl))
    items.append(i);
  // Starting from false for an empty list makes it mean no reflections instead of one reflection
  // without indices.
  bool numbers = !items.empty();
  // Only a flat run of scalars counts as one reflection: (1, 1, 1) gives one, [(1, 1, 1), (2, 2,
  // 0)] gives two. The __len__ test keeps the rows of an n x 3 array from passing as numbers.
  for (py::handle i : items)
    numbers = numbers && !IsText(i) && IsNumber(i) && !py::hasattr(i, "__len__");
  if (numbers)
    return {OneReflection(items)};
  for (py::handle m : items)
    out.push_back(OneReflection(m));
  return out;
}

// Whether numpy is imported: asking for its types otherwise would import it.
bool NumpyLoaded() { return PyDict_GetItemString(PyImport_GetModuleDict(), "numpy") != nullptr; }

// Uses Python's float conversion, so numeric text such as "1.5" is accepted and NaN passes;
// callers check the range where one matters. A failed conversion becomes a ValueError that names
// the argument.
double Real(py::handle h, const char* what) {
  try {
    return py::float_(py::reinterpret_borrow<py::object>(h));
  } catch (const py::error_already_set&) {
    Refuse(std::string(what) + ": " + Repr(h) + " is not a number");
  }
}

// Per-component values: None, "" or 0 leave one to the databases.
bool Blank(py::handle h) { return h.is_none() || (IsText(h) && h.cast<std::string>().empty()); }

// Copies the Python arguments into plain C++ values, so that nothing of Python is needed once the
// GIL is released. An argument of None leaves its field as MaterialInputs starts it.
MaterialInputs Material(py::object code, py::object hkl, double rho, py::object lattice, int symmetry, double poisson,
                        py::object elem, py::object atoms, py::object occup) {
  MaterialInputs m;
  if (!code.is_none())
    m.code = Text(code, "code");
  m.hkl = Reflections(hkl);
  m.rho = rho;
  if (!lattice.is_none()) {
    py::list values;
    for (py::handle v : py::iter(lattice))
      values.append(v);
    // This limit protects the indexed writes into m.lattice below. Fewer values are fine: (5.43,)
    // sets only the first entry, and a blank item leaves its entry untouched.
    if (values.size() > 6)
      Refuse("lattice: at most six values a, b, c, alpha, beta, gamma");
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!Blank(values[i]))
        m.lattice[i] = Real(values[i], "lattice");
  }
  m.symmetry = symmetry;
  m.poisson = poisson;
  if (!elem.is_none()) {
    // A single text is one element name. Iterating it would split "Si" into "S" and "i".
    if (IsText(elem))
      m.elem.push_back(elem.cast<std::string>());
    else
      for (py::handle e : py::iter(elem))
        m.elem.push_back(Blank(e) ? std::string() : Text(e, "elem"));
  }
  // A blank count is stored as 0 so that later entries keep their component's position: [None, 2]
  // becomes 0, 2. The same holds for occup below.
  if (!atoms.is_none())
    for (py::handle a : py::iter(atoms))
      m.atoms.push_back(Blank(a) ? 0 : Index(a));
  if (!occup.is_none())
    for (py::handle q : py::iter(occup))
      m.occup.push_back(Blank(q) ? 0 : Real(q, "occup"));
  return m;
}

WaveInputs Wave(py::object line, py::object wave, py::object energy) {
  WaveInputs w;
  // Each negation yields 0 or 1, so the sum counts the given arguments. Giving none of the three
  // is allowed and leaves WaveInputs as it starts.
  if (!line.is_none() + !wave.is_none() + !energy.is_none() > 1)
    Refuse("give one of line, wave and energy");
  if (!line.is_none())
    w.line = Text(line, "line");
  if (!wave.is_none()) {
    w.wave = Real(wave, "wave");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative values. The energy test below works the same way.
    if (!(*w.wave > 0))
      Refuse("wave: must be positive");
  }
  if (!energy.is_none()) {
    w.energy = Real(energy, "energy");
    if (!(*w.energy > 0))
      Refuse("energy: must be positive");
  }
  return w;
}

// The names a database file holds, for the reasons and for the codes a
// typed name may mean; the package holds the listing library's lock too
// while a request computes.
std::vector<std::string> Names(const std::string& file) { return ListNames(file, 0, 0, 0).names; }

// ------------------------------------------------------------ results

py::str Str(const std::string& s) {
  // The library's texts are ASCII; anything else is read as Latin-1, which never fails.
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  // The strict UTF-8 decoding has left a Python error pending, which must be cleared before
  // another API call. Either decoder returns a new reference, which the steal takes over.
  if (!o) {
    PyErr_Clear();
    o = PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  }
  return py::reinterpret_steal<py::str>(o);
}

py::list Lines(const std::vector<std::string>& lines) {
  // The list is created at its final size and its slots are empty until assigned, so the loop has
  // to fill each one before the list is handed out.
  py::list out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    out[i] = Str(lines[i]);
  return out;
}

// A JSON document of the host as Python objects; hkl lists become tuples.
py::object ToPython(const nlohmann::json& j, bool tuple = false) {
  using T = nlohmann::json::value_t;
  // Signed and unsigned integers are read through their own 64-bit types, so an unsigned value
  // above the signed maximum keeps its value. Arrays and objects recurse, and each nested value is
  // converted afresh into a new Python object.
  switch (j.type()) {
    case T::null:
    case T::discarded:
      return py::none();
    case T::boolean:
      return py::bool_(j.get<bool>());
    case T::number_integer:
      return py::int_(j.get<std::int64_t>());
    case T::number_unsigned:
      return py::int_(j.get<std::uint64_t>());
    case T::number_float:
      return py::float_(j.get<double>());
    case T::string:
      return Str(j.get_ref<const std::string&>());
    case T::array: {
      py::list l(j.size());
      for (std::size_t i = 0; i < j.size(); ++i)
        l[i] = ToPython(j[i]);
      if (tuple)
        return py::tuple(l);
      return l;
    }
    case T::object:
    case T::binary:
      break;
  }
  // Reached by objects and binary values only. Objects are copied key by key; a binary value comes
  // out as an empty dict.
  py::dict d;
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it)
      d[Str(it.key())] = ToPython(it.value());
  return d;
}

// One request's results; the document is made when it is first asked for.
struct CalcOutcome {
  CalcResult res;
  bool strict = false;

  int Code() const { return res.Code(strict); }
  // The document is rebuilt on each call and not kept, so two calls give two independent Python
  // objects and cost the conversion twice.
  py::object Document() const { return ToPython(ResultJson(res, strict)); }
  // (hkl text, plain reason, code, the library's lines) of each reflection not computed.
  py::list Failed() const {
    // Walks the rows in their stored order and skips those that are ok, so an empty list means
    // that no row failed. The hkl text is formed with the symmetry in res.call, not with the
    // symmetry argument the caller gave.
    py::list out;
    for (const ReflexRow& row : res.rows)
      if (!row.ok)
        out.append(py::make_tuple(Str(HklText(row.hkl, res.call.symmetry, " ")), Str(row.error), row.ierr,
                                  Lines(row.messages)));
    return out;
  }
};

// The outcome, and what the package decides on at once: whether the
// material computed, its code, the request's code, the message lines, the
// hosts' warnings and the reflections not computed.
// The material's request and the energy asked for, as every request reads them.
ZytCall RequestOf(py::object code, py::object hkl, py::object line, py::object wave, py::object energy, double rho,
                  py::object lattice, int symmetry, double poisson, py::object elem, py::object atoms,
                  py::object occup, HostInputs& host) {
  // Both Apply steps sit in one try, so an InputError from either reaches Python as a ValueError.
  // host.energy gets a value only if the caller gave an energy; with a line or a wavelength it
  // stays empty.
  ZytCall c;
  try {
    ApplyMaterial(Material(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup), c);
    const WaveInputs w = Wave(line, wave, energy);
    ApplyWave(w, c);
    host.energy = w.energy;
  } catch (const InputError& e) {
    Refuse(e.what());
  }
  return c;
}

py::tuple Calc(py::object code, py::object hkl, py::object line, py::object wave, py::object energy, double rho,
                 py::object lattice, int symmetry, double poisson, py::object elem, py::object atoms, py::object occup,
                 int mode, double asym, bool strict) {
  HostInputs host;
  ZytCall c = RequestOf(code, hkl, line, wave, energy, rho, lattice, symmetry, poisson, elem, atoms, occup, host);
  try {
    host.asym = CheckAsymmetry(asym);
  } catch (const InputError& e) {
    Refuse(e.what());
  }
  // Checked before the request is run, so an unsupported mode never reaches the computation: -1
  // and 5 pass, -2 and 6 raise ValueError.
  if (mode < ZYT_MODE_RELOAD || mode > ZYT_MODE_SAME_WAVE)
    Refuse("mode must lie in -1..5");
  c.mode = mode;
  CalcOutcome out;
  out.strict = strict;
  {
    // The request and the host inputs hold no Python objects, and Names works on C++ strings
    // alone, so this block is free of Python calls. Anything added here must keep to that.
    py::gil_scoped_release free;
    out.res = ComputeRequest(c, host, Names);
  }
  // These values are read out before the tuple is made because out is moved into it. Reading them
  // inside the make_tuple call would depend on the order in which the arguments are evaluated.
  const bool ok = out.res.MaterialOk();
  const int material = out.res.call.ierr;
  const int whole = out.Code();
  py::list messages = Lines(out.res.messages), warnings = Lines(out.res.warnings);
  py::list failed = out.Failed();
  return py::make_tuple(std::move(out), ok, material, whole, messages, warnings, failed);
}

// The names of coord and atom for a failed material's reason, under the
// listing library's lock, which the package holds while it calls this.
std::string Reason(const CalcOutcome& o) {
  // An empty text means the material computed. Otherwise FailureReason gets Names as a callback,
  // which may call into the listing library; this runs when Python asks for the reason, not during
  // Calc.
  if (o.res.MaterialOk())
    return {};
  return FailureReason(o.res.call, Names);
}

// Without numpy the vector becomes a plain list of floats. With it, the values are copied into a
// new array that owns its data, so the result outlives the scan it came from.
py::object Column(const std::vector<double>& v, bool numpy) {
  if (!numpy)
    return py::cast(v);
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Per point and reflection, as an n x m array (a list of rows without numpy).
py::object Grid(const std::vector<std::vector<ScanColumn>>& reflex, std::size_t k, std::size_t n, bool numpy) {
  // The storage is turned round: reflex is indexed by reflection, then by quantity k, then by
  // point, while the result has one row per point. With 3 points and 2 reflections the result is 3
  // x 2, and row 0 holds values[0] of both reflections.
  const std::size_t m = reflex.size();
  if (numpy) {
    py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(m)});
    // This accessor skips bounds checks, and the values are indexed unchecked too, so each column
    // must hold at least n values.
    auto w = a.mutable_unchecked<2>();
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = 0; i < n; ++i)
        w(static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(j)) = reflex[j][k].values[i];
    return a;
  }
  py::list rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    py::list row(m);
    for (std::size_t j = 0; j < m; ++j)
      row[j] = reflex[j][k].values[i];
    rows[i] = row;
  }
  return rows;
}

py::dict Scan(py::object code, py::object hkl, py::object energies, py::object waves, double rho, py::object lattice,
              int symmetry, double poisson, py::object elem, py::object atoms, py::object occup, double asym,
              bool numpy) {
  // Equal tests mean both missing or both given, so this one comparison refuses either case and
  // leaves exactly one sequence.
  if (energies.is_none() == waves.is_none())
    Refuse("give either energies (keV) or waves (Angstrom)");
  ScanRequest r;
  r.by_energy = !energies.is_none();
  const char* what = r.by_energy ? "energies" : "waves";
  const py::object given = r.by_energy ? energies : waves;
  if (NumpyLoaded() && py::isinstance<py::array>(given)) {
    // Converts to a contiguous array of doubles, copying if needed, so that the pointer range
    // below covers the values even for a slice such as a[::2]. A failed conversion gives an empty
    // handle, not an exception, and is refused together with a wrong number of dimensions.
    const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
    if (!a || a.ndim() != 1)
      Refuse(std::string(what) + ": expected a sequence of numbers");
    r.xs.assign(a.data(), a.data() + a.size());
  } else {
    for (py::handle x : py::iter(given))
      r.xs.push_back(Real(x, what));
  }
  try {
    // Each point is checked as a range of its own, from x to x, so one value out of range refuses
    // the whole scan before anything is computed. The points may therefore come in any order here.
    for (double x : r.xs)
      CheckScanRange(r.by_energy, x, x);
    r.asym = CheckAsymmetry(asym);
    ApplyMaterial(Material(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup), r.first);
  } catch (const InputError& e) {
    Refuse(e.what());
  }
  ScanSeries s;
  {
    py::gil_scoped_release free;
    s = ComputeScan(r, Names);
  }
  // ierr, messages, at, notes and warnings are set for a failed scan too. The data keys are added
  // only after the ierr test, so callers must look at ierr before reading any column.
  py::dict out;
  out["ierr"] = s.ierr;
  out["messages"] = Lines(s.messages);
  out["at"] = Str(s.failed_at);
  out["notes"] = Lines(s.notes);
  py::list warnings;
  for (const ScanWarning& w : s.warnings)
    warnings.append(py::make_tuple(Str(w.where), Lines(w.lines)));
  out["warnings"] = warnings;
  if (s.ierr != 0)
    return out;
  py::list hkls;
  for (const Miller& m : s.material.hkl)
    hkls.append(py::make_tuple(m.h, m.k, m.l));
  out["hkl"] = hkls;
  const ScanColumns cols = Columns(s);
  for (const ScanColumn& c : cols.point)
    out[c.name] = Column(c.values, numpy);
  out["edge_element"] = Lines(cols.edge_element);
  const std::size_t n = s.wave.size();
  // The general loop takes its names from the first reflection, which does not exist here, so the
  // keys are spelled out instead. Grid reads no column when there are no reflections, so the k of
  // 0 is never used as an index.
  if (cols.reflex.empty()) {
    // No reflections: n x 0 columns all the same.
    for (const char* name : {"bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod", "xiq_phase",
                             "darwin_width_sigma_urad", "darwin_width_pi_urad"})
      out[name] = Grid(cols.reflex, 0, n, numpy);
    return out;
  }
  // Names and the number of quantities come from the first reflection, so every reflection must
  // carry the same quantities in the same order; otherwise Grid would mix different ones under one
  // name.
  for (std::size_t k = 0; k < cols.reflex[0].size(); ++k)
    out[cols.reflex[0][k].name] = Grid(cols.reflex, k, n, numpy);
  return out;
}

// Returns the code, names and messages as they come, without raising for a nonzero ierr; the
// caller decides what a failure means. The file name is already a C++ string, so the GIL can be
// released.
py::tuple List(const std::string& file, int xkey, int fkey, int ckey) {
  ListResult r;
  {
    py::gil_scoped_release free;
    r = ListNames(file, xkey, fkey, ckey);
  }
  return py::make_tuple(r.ierr, Lines(r.names), Lines(r.messages));
}

py::dict EntryDict(const Entry& e) {
  py::dict d;
  d["code"] = Str(e.code);
  d["symmetry"] = e.symmetry;
  d["symmetry_name"] = Str(SymmetryName(e.symmetry));
  d["cell"] = py::make_tuple(e.cell[0], e.cell[1], e.cell[2], e.cell[3], e.cell[4], e.cell[5]);
  // The cast to py::object gives both branches a common type. A missing density becomes None and
  // so stays distinct from 0.
  d["cif_density"] = e.cif_density ? py::object(py::float_(*e.cif_density)) : py::none();
  d["temperature"] = e.temperature;
  d["atoms"] = AtomCount(e);
  py::list comps;
  for (const Component& c : e.components) {
    py::dict cd;
    cd["element"] = Str(c.element);
    cd["b"] = c.b;
    cd["occupancy"] = c.occupancy;
    cd["positions"] = py::cast(c.positions);
    comps.append(cd);
  }
  d["components"] = comps;
  d["text"] = Str(RenderEntry(e));
  return d;
}

// ------------------------------------------------------------ mirrors and filters

// The largest curve computed, as the program's.
constexpr int kMaxOpticsPoints = 1000000;

// Keeps None apart from 0: None leaves the optional empty, while 0 is passed on as a value.
std::optional<double> OptionalReal(py::handle h, const char* what) {
  if (h.is_none())
    return std::nullopt;
  return Real(h, what);
}

// One layer or filter: a dict of the JSON fields, or a sequence in the
// order of the program's option (CODE, THICKNESS, ...).
py::dict LayerFields(py::handle item, const std::string& where, const std::vector<const char*>& fields) {
  // Both input forms are brought into a fresh dict, so the caller's own dict is not changed and
  // the code after this sees named fields only. With the mirror's fields, ("Si", 10) becomes code
  // "Si" and thickness 10.
  py::dict d;
  if (py::isinstance<py::dict>(item)) {
    for (auto kv : py::reinterpret_borrow<py::dict>(item)) {
      const std::string key = IsText(kv.first) ? kv.first.cast<std::string>() : Repr(kv.first);
      bool known = false;
      for (const char* f : fields)
        known = known || key == f;
      // A misspelt key is refused instead of being ignored, since dropping it would quietly
      // compute with a default. The key is cut to 100 bytes to keep the message short.
      if (!known)
        Refuse(where + ": unknown field '" + key.substr(0, 100) + "'");
      d[kv.first] = kv.second;
    }
  } else if (!IsText(item) && py::isinstance<py::sequence>(item)) {
    // Text is also a Python sequence, so the branch excludes it; otherwise "Si" would be read as
    // code "S" and thickness "i".
    const auto seq = py::reinterpret_borrow<py::sequence>(item);
    // The first two fields are required and the rest optional, so a mirror layer takes 2 to 4
    // values and a filter 2 or 3. The upper bound also keeps fields[i] in range below.
    if (seq.size() < 2 || seq.size() > fields.size())
      Refuse(where + ": expected (" + fields[0] + ", " + fields[1] + (fields.size() > 3 ? ", roughness, rho)" : ", rho)") +
             ", got " + Repr(item));
    for (std::size_t i = 0; i < seq.size(); ++i)
      d[py::str(fields[i])] = seq[i];
  } else {
    Refuse(where + ": expected a dict or a sequence, got " + Repr(item));
  }
  // The first two names in fields are the required ones, so callers must list the code and the
  // thickness first. An explicit None counts as missing.
  if (!d.contains(fields[0]) || d[fields[0]].is_none())
    Refuse(where + ": code missing");
  if (!d.contains(fields[1]) || d[fields[1]].is_none())
    Refuse(where + ": " + fields[1] + " missing");
  return d;
}

double FieldOr(const py::dict& d, const char* name, double otherwise) {
  if (!d.contains(name) || d[name].is_none())
    return otherwise;
  return Real(d[name], name);
}

std::vector<MirrorLayer> MirrorLayers(py::handle given, const char* name) {
  std::vector<MirrorLayer> out;
  if (given.is_none())
    return out;
  // Text and dicts can be iterated as well, so a single layer passed without its list would
  // otherwise be taken apart into characters or keys.
  if (IsText(given) || py::isinstance<py::dict>(given))
    Refuse(std::string(name) + ": expected a list of layers");
  for (py::handle item : py::iter(given)) {
    // The size of out before the append is the index of the current item, so an error in the
    // second layer is reported as "layers[1]".
    const std::string where = std::string(name) + "[" + std::to_string(out.size()) + "]";
    const py::dict d = LayerFields(item, where, {"code", "thickness", "roughness", "rho"});
    MirrorLayer l;
    l.material.code = Text(d["code"], "code");
    l.material.rho = FieldOr(d, "rho", 0);
    l.thickness = Real(d["thickness"], "thickness");
    l.roughness = FieldOr(d, "roughness", 0);
    out.push_back(l);
  }
  return out;
}

// 0 stands for "not given", which is why a given 0 is refused. Filter relies on this when it tests
// r.points as a flag.
int Points(py::handle h) {
  if (h.is_none())
    return 0;
  const int n = Index(h);
  if (n < 1 || n > kMaxOpticsPoints)
    Refuse("points: must lie in 1.." + std::to_string(kMaxOpticsPoints));
  return n;
}

// (None, document) of a curve, or ((ierr, lines, reason), None) of a
// material or table the host could not use.
template <class Result, class JsonOf>
py::tuple Outcome(const Result& r, const std::string& table_error, JsonOf json_of) {
  // The failure is tested first, then the table error, which carries no code of its own and is
  // reported with 1 and no messages. json_of runs only when neither is set.
  if (r.failure)
    return py::make_tuple(py::make_tuple(r.failure->ierr, Lines(r.failure->messages), Str(r.failure->Reason())),
                          py::none());
  if (!table_error.empty())
    return py::make_tuple(py::make_tuple(1, py::list(), Str(table_error)), py::none());
  return py::make_tuple(py::none(), ToPython(json_of(r)));
}

// A curve computed with the GIL released; a request the host refuses is a ValueError.
template <class F>
auto Computed(F compute) -> decltype(compute()) {
  try {
    // The release lives inside the try, so unwinding takes the GIL back before the handler runs.
    // The callable runs without the GIL and must not touch Python objects.
    py::gil_scoped_release free;
    return compute();
  } catch (const OpticsInputError& e) {
    Refuse(e.what());
  }
}

py::tuple Mirror(py::object code, double rho, double roughness, py::object layers, py::object period, py::object periods,
                 py::object line, py::object wave, py::object energy, py::object angle, py::object from, py::object to,
                 py::object angle_from, py::object angle_to, py::object points, py::object unit) {
  MirrorRequest r;
  if (code.is_none())
    Refuse("code: missing");
  r.substrate = {Text(code, "code"), rho};
  r.substrate_roughness = roughness;
  r.layers = MirrorLayers(layers, "layers");
  r.period = MirrorLayers(period, "period");
  // None leaves periods as MirrorRequest starts it; a given value must be an integer or a real of
  // integral value, as Index demands.
  if (!periods.is_none())
    r.periods = Index(periods);
  // None means mrad, and the comparison is exact, so "Deg" is refused. Once the check has passed,
  // only two values remain, which is why the next choice tests for "deg" alone.
  const std::string u = unit.is_none() ? std::string("mrad") : Text(unit, "unit");
  if (u != "mrad" && u != "deg")
    Refuse("unit: 'mrad' or 'deg'");
  r.unit = u == "deg" ? AngleUnit::kDeg : AngleUnit::kMrad;
  // One curve against angle at one energy, or against energy at one angle:
  // the host's choices, in the words of /api/mirror.
  MirrorRadiation given;
  if (!line.is_none())
    given.line = Text(line, "line");
  given.wave = OptionalReal(wave, "wave");
  given.energy = OptionalReal(energy, "energy");
  given.angle = OptionalReal(angle, "angle");
  given.from = OptionalReal(from, "from");
  given.to = OptionalReal(to, "to");
  given.angle_from = OptionalReal(angle_from, "angle_from");
  given.angle_to = OptionalReal(angle_to, "angle_to");
  // Which combinations of line, wave, energy, angle and ranges make sense is decided in
  // ApplyMirrorRadiation. Here they are only read, with None kept as an empty optional, and a
  // refusal becomes a ValueError.
  try {
    ApplyMirrorRadiation(r, given, [](std::string_view input) { return std::string(input); });
  } catch (const OpticsInputError& e) {
    Refuse(e.what());
  }
  r.points = Points(points);
  const MirrorResult res = Computed([&] { return ComputeMirror(r, kMaxOpticsPoints); });
  return Outcome(res, std::string(), MirrorJson);
}

py::tuple Filter(py::object filters, py::object energy, py::object from, py::object to, py::object points) {
  FilterRequest r;
  if (filters.is_none())
    Refuse("filters: missing");
  if (IsText(filters) || py::isinstance<py::dict>(filters))
    Refuse("filters: expected a list of filters");
  for (py::handle item : py::iter(filters)) {
    const std::string where = "filters[" + std::to_string(r.filters.size()) + "]";
    const py::dict d = LayerFields(item, where, {"code", "thickness_um", "rho"});
    FilterLayer l;
    l.material.code = Text(d["code"], "code");
    l.material.rho = FieldOr(d, "rho", 0);
    l.thickness_um = Real(d["thickness_um"], "thickness_um");
    r.filters.push_back(l);
  }
  r.energy = OptionalReal(energy, "energy");
  r.from = OptionalReal(from, "from");
  r.to = OptionalReal(to, "to");
  r.points = Points(points);
  // One energy and a number of points exclude each other. r.points is nonzero only when the caller
  // gave it, so an omitted one never triggers this refusal.
  if (r.energy && r.points)
    Refuse("points belongs to a curve, not with energy");
  const FilterResult res = Computed([&] { return ComputeFilter(r, kMaxOpticsPoints); });
  return Outcome(res, res.table_error, FilterJson);
}

}  // namespace

// The readers and converters the other binding files share.
namespace zytpy {
// RequestOf, ToPython, Lines and Names have internal linkage, so other binding files cannot reach
// them. These forwarding functions give them external names and keep a single implementation of
// the argument rules.
ZytCall CallOf(py::object code, py::object hkl, py::object line, py::object wave, py::object energy, double rho,
               py::object lattice, int symmetry, double poisson, py::object elem, py::object atoms, py::object occup,
               HostInputs& host) {
  return RequestOf(code, hkl, line, wave, energy, rho, lattice, symmetry, poisson, elem, atoms, occup, host);
}
py::object PythonOf(const nlohmann::json& j) { return ToPython(j); }
py::list LinesOf(const std::vector<std::string>& lines) { return Lines(lines); }
std::vector<std::string> NamesOf(const std::string& file) { return Names(file); }
}  // namespace zytpy

PYBIND11_MODULE(_zyt, m) {
  m.doc() = "The native part of the zyt module: the host library of zyt bound directly.";
  // What the import cannot take, or a database directory it cannot use: nothing was written.
  static py::exception<ImportError> import_error(m, "CifImportError", PyExc_ValueError);
  // The translator has no captures, which is why the exception object above is static. An
  // exception that matches neither handler leaves the rethrow and is passed on to the other
  // registered translators. The Python class derives from ValueError, so catching that covers both
  // C++ types.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p)
        std::rethrow_exception(p);
    } catch (const ImportError& e) {
      import_error(e.what());
    } catch (const DataDirError& e) {
      import_error(e.what());
    }
  });

  // No constructor is bound, so Python gets these objects only from calc. The properties convert
  // anew at each access, and changing a returned list does not alter the stored result.
  py::class_<CalcOutcome>(m, "CalcOutcome")
      .def_property_readonly("code", &CalcOutcome::Code)
      .def_property_readonly("material_ok", [](const CalcOutcome& o) { return o.res.MaterialOk(); })
      .def_property_readonly("material_code", [](const CalcOutcome& o) { return o.res.call.ierr; })
      .def_property_readonly("messages", [](const CalcOutcome& o) { return Lines(o.res.messages); })
      .def_property_readonly("warnings", [](const CalcOutcome& o) { return Lines(o.res.warnings); })
      .def("failed", &CalcOutcome::Failed)
      .def("reason", [](const CalcOutcome& o) { return Str(Reason(o)); })
      .def("document", &CalcOutcome::Document);

  m.def("calc", &Calc, py::arg("code"), py::arg("hkl"), py::arg("line"), py::arg("wave"), py::arg("energy"),
        py::arg("rho"), py::arg("lattice"), py::arg("symmetry"), py::arg("poisson"), py::arg("elem"), py::arg("atoms"),
        py::arg("occup"), py::arg("mode"), py::arg("asym"), py::arg("strict"));
  m.def("scan", &Scan, py::arg("code"), py::arg("hkl"), py::arg("energies"), py::arg("waves"), py::arg("rho"),
        py::arg("lattice"), py::arg("symmetry"), py::arg("poisson"), py::arg("elem"), py::arg("atoms"),
        py::arg("occup"), py::arg("asym"), py::arg("numpy"));
  m.def("mirror", &Mirror, py::arg("code"), py::arg("rho"), py::arg("roughness"), py::arg("layers"),
        py::arg("period"), py::arg("periods"), py::arg("line"), py::arg("wave"), py::arg("energy"), py::arg("angle"),
        py::arg("from"), py::arg("to"), py::arg("angle_from"), py::arg("angle_to"), py::arg("points"),
        py::arg("unit"));
  m.def("filter", &Filter, py::arg("filters"), py::arg("energy"), py::arg("from"), py::arg("to"),
        py::arg("points"));
  zytpy::AddCurveBindings(m);
  m.def("list_names", &List, py::arg("file"), py::arg("xkey"), py::arg("fkey"), py::arg("ckey"));

  // The CIF import of zyt db: the entry a CIF gives, and appending it to a
  // database directory of one's own.
  m.def(
      "read_cif",
      [](const std::string& path, const std::string& block, const std::string& code) {
        return EntryDict(ReadCifEntry(path, block, code));
      },
      py::arg("path"), py::arg("block"), py::arg("code"));
  m.def(
      "add_cif",
      [](const std::string& dir, const std::string& path, const std::string& code, const std::string& block) {
        // Only ComputeError becomes a returned tuple, in the same five places as a success: code,
        // entry, lines, unrestored, context. An ImportError or DataDirError passes through and is
        // raised by the translator above.
        try {
          Added a;
          {
            py::gil_scoped_release free;
            a = AddToDatabase(dir, path, code, block);
          }
          py::dict d = EntryDict(a.entry);
          d["density"] = a.density;
          return py::make_tuple(0, d, py::list(), py::str(), py::list());
        } catch (const ComputeError& e) {
          return py::make_tuple(e.ierr, py::dict(), Lines(e.lines), Str(e.unrestored), Lines(e.context));
        }
      },
      py::arg("dir"), py::arg("path"), py::arg("code"), py::arg("block"));
  m.def(
      "init_db",
      [](const std::string& dir, bool force, bool empty, const std::string& source) {
        InitPart part;
        part.empty = empty;
        part.source = source;
        return InitDatabase(dir, force, part);
      },
      py::arg("dir"), py::arg("force"), py::arg("empty"), py::arg("source"));

  m.def("symmetry_name", &SymmetryName, py::arg("code"));
  m.def("crystal_system", &CrystalSystem, py::arg("code"));
  // The std::array parameter makes pybind11 demand exactly six lattice values, unlike the lattice
  // of a request, which may be shorter. The reflection may be a text or a sequence, as
  // OneReflection takes it.
  m.def(
      "d_spacing",
      [](const std::array<double, 6>& lattice, py::object hkl) { return DSpacing(lattice, OneReflection(hkl)); },
      py::arg("lattice"), py::arg("hkl"));
  // PhaseOverPi is overloaded, so the cast selects the version that takes a double; its bare
  // address would be ambiguous.
  m.def("phase_over_pi", py::overload_cast<double>(&PhaseOverPi), py::arg("p"));
  m.def("no_message_reason", &NoMessageReason, py::arg("code"));

  for (const auto& [name, value] : {std::pair{"HC", kHcExact}, std::pair{"LIBRARY_HC", kHcLibrary},
                                     std::pair{"MIN_KEV", kMinKeV}, std::pair{"MAX_KEV", kMaxKeV},
                                     std::pair{"FORBIDDEN_RATIO", kForbiddenRatio},
                                     std::pair{"DENSITY_TOLERANCE", kDensityTolerance}})
    m.attr(name) = value;
  // The fixed lengths of the C API.
  for (const auto& [name, value] : {std::pair{"LINE_LEN", ZYT_LINE_LEN}, std::pair{"CODE_LEN", ZYT_CODE_LEN},
                                     std::pair{"ELEM_LEN", ZYT_ELEM_LEN}, std::pair{"MAX_COMP", ZYT_MAX_COMP},
                                     std::pair{"MSG_LINES", ZYT_MSG_LINES}, std::pair{"MSG_LEN", ZYT_MSG_LEN},
                                     std::pair{"NAME_LEN", ZYT_NAME_LEN}})
    m.attr(name) = value;
  m.attr("BAND_KEV") = py::make_tuple(kBandLowKeV, kBandHighKeV);
  m.attr("DEFAULT_CODE") = kDefaultCode;
  m.attr("DEFAULT_LINE") = kDefaultLine;
  m.attr("DEFAULT_HKL") = py::make_tuple(kDefaultHkl.h, kDefaultHkl.k, kDefaultHkl.l);
  m.attr("VERSION") = ZYT_VERSION_STRING;
}
