// Rocking curves of a flat perfect crystal: two-beam dynamical theory in the
// Bragg (reflection) and Laue (transmission) geometry, for a semi-infinite
// crystal or a plate, symmetric or asymmetric cuts, as a function of the
// incidence angle or of the photon energy.
//
// Conventions (docs/beamline-quantities.md): the fields go as exp(i K.r) and
// an absorbing medium has Im chi > 0. The asymmetry angle alpha is the angle
// between the reflecting planes and the surface (Bragg) or the surface normal
// (Laue); in Bragg the glancing incidence angle to the surface is
// theta - alpha and the exit angle theta + alpha.
#pragma once
#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace zytcli {

using Complex = std::complex<double>;

// The susceptibilities of one reflection for one polarisation, the
// polarisation factor already applied to chih and chihbar.
struct ChiSet {
  Complex chi0, chih, chihbar;
};
struct PolarisedChi {
  ChiSet sigma, pi;
};

// What the library returns for one reflection, phases divided by pi.
struct ReflexChi {
  double xr0 = 0, xi0 = 0;
  double xrh = 0, xrh_phase = 0;
  double xid = 0, xid_phase = 0;
  double xiq = 0, xiq_phase = 0;
};

// chih = xrh + i xih and chihbar = conj(xrh) + i conj(xih), the Fourier
// components of the real and imaginary parts of chi(r), which are real
// functions. For pi the dipole parts take cos 2theta and the quadrupole
// absorption part cos 4theta.
PolarisedChi ChiFromLibrary(const ReflexChi& r, double theta_rad);

enum class Geometry { bragg, laue };
enum class BeamPolarisation { sigma, pi, unpolarised };
enum class ScanAxis { angle, energy };
// How the dispersion equation is solved: the first-order form (the square
// terms of the wave-vector shift dropped) or the exact quartic with the
// specular waves in its boundary conditions. automatic takes the quartic
// when a glancing angle is below kExactBelowCritical critical angles.
enum class Dispersion { automatic, first_order, exact };
constexpr double kExactBelowCritical = 20;

struct CrystalCut {
  double wave = 0;        // Angstrom, at the centre of the scan
  double energy_kev = 0;  // the same photon energy, for energy scans
  double d = 0;           // Angstrom, the d-spacing of the reflection
  Geometry geometry = Geometry::bragg;
  double asym_deg = 0;
  std::optional<double> thickness_um;  // none: semi-infinite (Bragg only)
};

struct ScanSpec {
  ScanAxis axis = ScanAxis::angle;
  // Offsets from the Bragg angle (urad) or from the energy (eV); none: an
  // automatic range that holds the whole curve and its tails.
  std::optional<double> from, to;
  int points = 501;
  BeamPolarisation polarisation = BeamPolarisation::sigma;
  Dispersion dispersion = Dispersion::automatic;
};
constexpr int kMaxCurvePoints = 1000001;

struct CurveFigures {
  double peak_reflectivity = 0;
  std::optional<double> fwhm;                     // urad or eV
  std::optional<double> integrated_reflectivity;  // urad or eV
  std::optional<double> centre_offset;            // urad or eV, midpoint of the half-maximum points
};

struct Curve {
  std::string error;  // empty on success
  double bragg_angle_deg = 0;
  double b = -1;           // asymmetry factor gamma0/gammah at the Bragg angle
  bool exact = false;      // the quartic was solved
  bool auto_range = false;
  std::vector<double> offset;        // urad or eV
  std::vector<double> reflectivity;  // the diffracted beam's share of the incident flux
  std::vector<double> transmission;  // the forward beam's share behind the plate
  CurveFigures figures;
};

// The curve of one reflection; a refusal leaves its reason in error.
Curve ComputeCurve(const PolarisedChi& chi, const CrystalCut& cut, const ScanSpec& scan);

// The figures of a sampled curve (x ascending).
CurveFigures CurveFiguresOf(const std::vector<double>& x, const std::vector<double>& y);

// The Bragg angle from the wavelength and d in double precision, radians;
// none when the reflection does not exist (lambda > 2d).
std::optional<double> BraggAngle(double wave, double d);

}  // namespace zytcli
