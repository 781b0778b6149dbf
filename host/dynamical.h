// What a beamline scientist reads off a reflection: the dynamical-theory
// quantities of the Bragg case (symmetric, or an asymmetric cut), for both
// polarisations, derived from the library's xr0, xrh and xih.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zyt_call.h"

namespace zytcli {

// A reflection whose |xrh| is below this fraction of |xr0| is taken as
// forbidden: its phase is noise and it reflects nothing.
constexpr double kForbiddenRatio = 1e-6;

bool IsForbidden(const ReflexOut& r, float xr0);
// How a forbidden reflection is shown.
inline constexpr const char* kForbiddenText = "forbidden (structure factor \xE2\x89\x88 0)";

// A phase/pi of the library brought into (-1, 1]: pi is 1, never -1, and
// zero is never -0. Within kPhaseSnap of -1 is pi too: closer than float
// sums of the structure factor resolve, and what would print as -1.00000.
inline constexpr float kPhaseSnap = 5e-6f;
float PhaseOverPi(float p);
double PhaseOverPi(double p);

struct Polarisation {
  std::optional<double> darwin_width;       // rad, full width in the incidence angle
  std::optional<double> darwin_width_exit;  // rad, the same in the exit angle: |b| times it
  std::optional<double> extinction_length;  // Angstrom
  std::optional<double> resolution;         // dE/E
  std::optional<double> resolution_ev;      // dE in eV
  // From the rocking curve of a thick crystal (when asked for): its FWHM
  // and centre (offset from the Bragg angle) in rad, and its peak.
  std::optional<double> curve_fwhm, curve_centre, curve_peak;
  std::string note;  // why values are left out
};

struct Dynamical {
  double b = -1;                // asymmetry factor, -1 for the symmetric case
  double refraction_shift = 0;  // rad, of the reflection's centre
  double corrected_angle = 0;   // degrees, Bragg angle + shift
  double bragg_angle = 0;       // degrees, the angle used
  bool angle_quantities = true; // widths and shift in angle given (not near backscattering)
  bool grazing = false;         // a glancing angle below kGrazingCritical critical angles
  Polarisation sigma, pi;
  std::vector<std::string> notes;
};

// Below this many critical angles of incidence or exit, the width and the
// shift come from the exact curve instead of the first-order formulas.
constexpr double kGrazingCritical = 5;

// Whether an asymmetry angle (degrees) leaves a Bragg-case geometry at the
// Bragg angle theta_deg: |alpha| < theta.
bool AsymmetryFits(double theta_deg, double asym_deg);

struct DynamicalOptions {
  // The Bragg angle from d and the wavelength in double precision (degrees):
  // taken where the library's 32-bit angle is rounded (to 90 degrees near
  // backscattering).
  std::optional<double> host_angle;
  float xi0 = 0;            // flags a pi reflection weaker than absorption
  bool with_curve = false;  // the figures of the rocking curve too
};

// The quantities of one computed reflection at the Bragg angle theta_deg,
// wavelength (Angstrom) and energy (keV), for an asymmetry angle alpha
// (degrees, between the planes and the surface; 0 symmetric). Empty when
// there is no Bragg-case geometry. A forbidden reflection gets no widths.
std::optional<Dynamical> DeriveDynamical(const ReflexOut& r, float xr0, double wave, double energy_kev,
                                         double asym_deg, const DynamicalOptions& opt = {});

}  // namespace zytcli
