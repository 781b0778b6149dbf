// zyt.curve and zyt.reflections: the host's rocking curve and reflection
// list, their documents those of `zyt curve --json` and `zyt reflections
// --json`. The package holds both libraries' locks around these calls.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "bindings.h"
#include "curve_output.h"
#include "curve_request.h"
#include "reasons.h"
#include "reflection_list.h"
#include "reflection_output.h"
#include "report.h"
#include "request.h"
#include "symmetry.h"
#include "zyt_call.h"

namespace py = pybind11;
using namespace zytcli;

namespace zytpy {

namespace {

[[noreturn]] void Refuse(const std::string& what) { throw py::value_error(what); }

// Turns a text option into its enum through the given parser, whose empty optional means an
// unknown name. Geometry "foo", for example, raises ValueError with "geometry: give bragg or
// laue". T appears only in the result, so each call has to name it.
template <typename T, typename Parse>
T Choice(const std::string& given, const char* name, Parse parse, const char* choices) {
  const std::optional<T> v = parse(given);
  if (!v)
    Refuse(std::string(name) + ": give " + choices);
  return *v;
}

// None becomes an empty optional, which keeps an omitted limit distinct from a given 0. Whatever
// Python's float conversion takes is accepted, numeric text such as "1.5" included.
std::optional<double> OptReal(py::object v, const char* what) {
  if (v.is_none())
    return std::nullopt;
  try {
    return py::float_(v).cast<double>();
  } catch (const py::error_already_set&) {
    // The caught exception has already taken over the Python error, so repr can run here without
    // one pending.
    Refuse(std::string(what) + ": " + py::repr(v).cast<std::string>() + " is not a number");
  }
}

// What the package decides on: (document, 0) on success; (document, 1,
// reason, ierr, message lines, hkl text) when the material or the request
// failed. ierr 0 with a reason is a refusal of the arguments.
py::tuple Outcome(const nlohmann::json& doc, const CalcResult& calc, const std::string& reason, int row_ierr,
                  const std::vector<std::string>& row_messages, const std::string& hkl_text) {
  // A failed material outranks the rest: status 2 with its own ierr and messages, whatever reason
  // says. Status 1 is a reason with a working material, status 0 success. Each return has the same
  // six items, so the caller can unpack them alike. FailureReason is handed NamesOf and so may
  // reach the listing library after the computation is over.
  if (!calc.MaterialOk())
    return py::make_tuple(PythonOf(doc), 2, FailureReason(calc.call, NamesOf), calc.call.ierr,
                          LinesOf(calc.messages), "");
  if (!reason.empty())
    return py::make_tuple(PythonOf(doc), 1, reason, row_ierr, LinesOf(row_messages), hkl_text);
  return py::make_tuple(PythonOf(doc), 0, "", 0, LinesOf(calc.messages), "");
}

py::tuple Curve(py::object code, py::object hkl, py::object line, py::object wave, py::object energy, double rho,
                py::object lattice, int symmetry, double poisson, py::object elem, py::object atoms, py::object occup,
                const std::string& geometry, const std::string& polarisation, py::object thickness, double asym,
                const std::string& scan, py::object from, py::object to, int points, const std::string& dispersion) {
  HostInputs host;
  const ZytCall c = CallOf(code, hkl, line, wave, energy, rho, lattice, symmetry, poisson, elem, atoms, occup, host);
  // The code after the computation reads rows[0] alone, which rests on this check.
  if (c.hkl.size() != 1)
    Refuse("hkl: a curve takes exactly one reflection");
  CurveInputs in;
  in.geometry = Choice<Geometry>(geometry, "geometry", GeometryFromName, "bragg or laue");
  in.scan.polarisation =
      Choice<BeamPolarisation>(polarisation, "polarisation", PolarisationFromName, "sigma, pi or unpolarised");
  in.scan.axis = Choice<ScanAxis>(scan, "scan", ScanAxisFromName, "angle or energy");
  in.scan.dispersion = Choice<Dispersion>(dispersion, "dispersion", DispersionFromName, "auto, first-order or exact");
  in.thickness_um = OptReal(thickness, "thickness");
  in.asym = asym;
  in.scan.from = OptReal(from, "from");
  in.scan.to = OptReal(to, "to");
  in.scan.points = points;
  CurveResult res;
  {
    // The inputs are C++ values by now, so nothing in this block touches a Python object. The
    // inner scope ends the release before Outcome builds Python objects.
    py::gil_scoped_release free;
    res = ComputeCurveRequest(c, host, in);
  }
  const nlohmann::json doc = CurveJson(res, in);
  // rows[0] may be read only when the material computed and a row exists. Without a row, ierr 0
  // and empty messages go with the reason, which marks it as a refusal of the arguments.
  if (!res.calc.MaterialOk() || res.calc.rows.empty())
    return Outcome(doc, res.calc, res.reason, 0, {}, "");
  const ReflexRow& row = res.calc.rows[0];
  return Outcome(doc, res.calc, res.reason, row.ierr, row.messages, HklText(row.hkl, res.calc.call.symmetry, " "));
}

py::tuple Reflections(py::object code, py::object line, py::object wave, py::object energy, double rho,
                      py::object lattice, int symmetry, double poisson, py::object elem, py::object atoms,
                      py::object occup, py::object stol, py::object dmin, const std::string& sort, bool allowed) {
  HostInputs host;
  // A code of None selects kDefaultCode, wrapped as a Python text so that CallOf reads it like a
  // given one. hkl is None because reflections are the result here, not an input.
  const ZytCall c = CallOf(code.is_none() ? py::str(kDefaultCode) : code, py::none(), line, wave, energy, rho,
                           lattice, symmetry, poisson, elem, atoms, occup, host);
  ReflectionLimits limits;
  limits.max_stol = OptReal(stol, "stol");
  limits.min_d = OptReal(dmin, "dmin");
  limits.order = Choice<ReflexOrder>(sort, "sort", ReflexOrderFromName, "d, angle or strength");
  limits.allowed_only = allowed;
  ReflectionList list;
  {
    py::gil_scoped_release free;
    list = ListReflections(c, host, limits);
  }
  // A listing has no single failing row to report, so list.error goes out with ierr 0 and without
  // messages or hkl text.
  return Outcome(ReflectionsJson(list), list.material, list.error, 0, {}, "");
}

}  // namespace

// No argument has a default, so the caller must pass each one. pybind11 pairs the py::arg names
// with the C++ parameters by position, so both orders must change together.
void AddCurveBindings(py::module_& m) {
  m.def("curve", &Curve, py::arg("code"), py::arg("hkl"), py::arg("line"), py::arg("wave"), py::arg("energy"),
        py::arg("rho"), py::arg("lattice"), py::arg("symmetry"), py::arg("poisson"), py::arg("elem"), py::arg("atoms"),
        py::arg("occup"), py::arg("geometry"), py::arg("polarisation"), py::arg("thickness"), py::arg("asym"),
        py::arg("scan"), py::arg("from"), py::arg("to"), py::arg("points"), py::arg("dispersion"));
  m.def("reflections", &Reflections, py::arg("code"), py::arg("line"), py::arg("wave"), py::arg("energy"),
        py::arg("rho"), py::arg("lattice"), py::arg("symmetry"), py::arg("poisson"), py::arg("elem"), py::arg("atoms"),
        py::arg("occup"), py::arg("stol"), py::arg("dmin"), py::arg("sort"), py::arg("allowed"));
}

}  // namespace zytpy
