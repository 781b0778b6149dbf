// A scan: one material and its reflections over a range of energies or
// wavelengths, point by point (request mode 0 at the first, then mode 3:
// same material, new wavelength), and the whole series kept as columns.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reasons.h"
#include "zyt_call.h"

namespace zytcli {

// The names of a scan's columns, one set for the CSV of `zyt scan`, the JSON
// of the server and the attributes of Python: per point, then per
// reflection (in CSV with the reflection's indices: xrh_mod_4_0_0).
inline constexpr const char* kScanPointColumns[] = {"energy", "wavelength", "xr0",         "xi0",
                                                    "delta",  "beta",       "edge_energy", "edge_element"};
inline constexpr const char* kScanReflexColumns[] = {"bragg_angle", "xrh_mod", "xrh_phase", "xid_mod",
                                                     "xid_phase",   "xiq_mod", "xiq_phase"};

struct ScanRequest {
  ZytCall first;          // the material and its reflections
  bool by_energy = true;  // lo, hi in keV, else in Angstrom
  double lo = 0, hi = 0;
  int points = 200;
  double asym = 0;  // degrees, for the Darwin width along the scan
  // The abscissae themselves, when given (then lo, hi and points are not
  // used): a scan over any sequence of energies or wavelengths.
  std::vector<double> xs;

  int Points() const { return xs.empty() ? points : static_cast<int>(xs.size()); }
  double X(int i) const;
};

// Refuses a range whose ends are not positive, give wavelengths outside the
// 32-bit range or energies the hosts do not compute for. Throws InputError.
void CheckScanRange(bool by_energy, double lo, double hi);

// The abscissa of point i of n from lo to hi, without the noise of the
// arithmetic in its last digits.
double ScanAbscissa(double lo, double hi, int points, int i);

// One point of a scan at x (keV by energy, else Angstrom): the zero order,
// from a new material at point 0 (`from` is the first request) or else
// continuing from the point before (`from` is its `call`), then the
// reflections of `from`.
struct ScanPoint {
  ZytCall call;  // the zero order's request, reflections as asked for
  std::vector<std::optional<ReflexOut>> reflex;
  std::string where;  // "at 5 keV"
  int ierr = 0;       // of a failure, with its lines in `failure`
  std::vector<std::string> failure;
  std::vector<std::vector<std::string>> warnings;  // non-empty message blocks
};
ScanPoint ComputeScanPoint(const ZytCall& from, int i, double x, bool by_energy);
// Point 0 from the request `first`. A code the library does not know is
// taken for the one code it means (names.h): `first` then holds that code
// and `note` says so ("kapton → Kapton").
ScanPoint ComputeFirstPoint(ZytCall& first, double x, bool by_energy, const NameSource& names, std::string& note);

struct ScanWarning {
  std::string where;
  std::vector<std::string> lines;
};

struct ScanSeries {
  int ierr = 0;                       // of the point that failed, else 0
  std::vector<std::string> messages;  // its message lines
  std::string failed_at;
  ZytCall material;            // the first point: code, symmetry, reflections asked for
  std::vector<double> energy;  // keV: as asked by energy, else from the wavelength
  std::vector<float> wave, xr0, xi0, edge_e;
  double asym = 0;  // degrees, of the Darwin widths
  std::vector<std::string> edge_elem;
  std::vector<std::vector<std::optional<ReflexOut>>> reflex;  // [point][reflection]
  std::vector<ScanWarning> warnings;                          // each distinct warning once
  std::vector<std::string> notes;                             // how the request was read
  bool abandoned = false;  // ended early: its requester gave up
};

// Runs the whole scan; the caller holds the calculation library's lock for
// all of it, since every point after the first continues from the one
// before (request mode 3). `abandoned`, when given, is asked between chunks
// of points whether the requester gave up: the scan then ends there.
ScanSeries ComputeScan(const ScanRequest& r, const NameSource& names = {},
                       const std::function<bool()>& abandoned = {});

// The series as columns, as every host shows them: the float of each value
// in its shortest decimal form, as the JSON has it; NaN where a reflection
// does not exist (or has no Darwin width).
struct ScanColumn {
  const char* name;
  std::vector<double> values;
};
struct ScanColumns {
  std::vector<ScanColumn> point;  // energy, wavelength, xr0, xi0, delta, beta, edge_energy
  std::vector<std::string> edge_element;
  // Per reflection: bragg_angle, xrh_mod, xrh_phase, xid_mod, xid_phase,
  // xiq_mod, xiq_phase, darwin_width_sigma_urad, darwin_width_pi_urad.
  std::vector<std::vector<ScanColumn>> reflex;
};
ScanColumns Columns(const ScanSeries& s);

nlohmann::json ScanJson(const ScanSeries& s);

}  // namespace zytcli
