// Specular X-ray reflectivity of a layer stack on a substrate: Parratt's
// recursion with Névot-Croce roughness, s and p polarisation.
//
// Conventions: n = 1 - delta + i beta, the dielectric constant
// eps = n^2 = 1 - 2 delta + 2 i beta = 1 + xr0 + i xi0 (the library's chi0),
// kz = k sqrt(eps - cos^2 theta) with Im kz >= 0, fields exp(i (kx x + kz z))
// with z into the stack. Lengths in Angstrom, k = 2 pi / lambda in 1/Angstrom,
// theta the grazing angle in radians.
#pragma once
#include <complex>
#include <span>
#include <vector>

namespace zytcli {

struct OpticalConstants {
  double delta = 0, beta = 0;
};

struct StackLayer {
  int medium = 0;         // index into the media
  double thickness = 0;   // Angstrom
  double roughness = 0;   // rms of its top surface, Angstrom
};

// The layers from the surface down, then the substrate (semi-infinite).
// A single mirror is a stack with no layers. The media are numbered by the
// caller; one medium may serve many layers (a periodic multilayer).
struct LayerStack {
  std::vector<StackLayer> layers;
  int substrate = 0;
  double substrate_roughness = 0;  // rms of the substrate's top surface
  int MediumCount() const;
};

struct Reflectance {
  double s = 0, p = 0;
  double Unpolarised() const { return (s + p) / 2; }
};

// The stack prepared once for many points: each distinct interface and
// each distinct layer phase is computed once per point, whatever the
// number of periods.
struct PreparedStack {
  struct Interface {
    int upper = -1, lower = 0;  // media; -1 is vacuum
    double roughness = 0;
  };
  struct Phase {
    int medium = 0;
    double thickness = 0;
  };
  int media = 0;
  std::vector<Interface> interfaces;  // distinct ones
  std::vector<Phase> phases;          // distinct ones
  // Per interface from the surface down: its distinct interface, and the
  // distinct phase of the layer below it (none below the last).
  std::vector<int> interface_of, phase_of;
};
PreparedStack Prepare(const LayerStack& stack);

// Working storage of Reflect, kept between points so they allocate nothing.
struct ReflectScratch {
  std::vector<std::complex<double>> eps, kz, rs, rp, phase;
};

// Reflectivity at one point; `media` holds the constants of every medium
// of the stack at this energy.
Reflectance Reflect(const PreparedStack& stack, std::span<const OpticalConstants> media, double k, double theta,
                    ReflectScratch& scratch);

// Reflectivity against grazing angle at one energy.
std::vector<Reflectance> AngleCurve(const LayerStack& stack, std::span<const OpticalConstants> media, double k,
                                    std::span<const double> theta);

// Critical angle of total reflection, sqrt(2 delta) (radians); 0 when
// delta <= 0.
double CriticalAngle(const OpticalConstants& c);

// A periodic multilayer's Bragg peak of order m in the refraction-corrected
// Bragg law m lambda = 2 period sqrt(sin^2 theta - 2 mean_delta), with
// mean_delta the thickness-weighted mean over one period: the grazing angle
// in radians at wavelength `lambda`, and the wavelength at grazing angle
// `theta` (mean_delta taken to scale as lambda^2, as it does away from
// edges, from its value `mean_delta_at` at wavelength `lambda_at`).
// Negative when the order does not exist.
double BraggPeakAngle(int order, double period, double lambda, double mean_delta);
double BraggPeakWavelength(int order, double period, double theta, double mean_delta_at, double lambda_at);

// A peak of a sampled curve: the highest sample within `half_window` of the
// predicted position, its position refined by a parabola through it and its
// neighbours. Empty (order 0) when no sample lies in the window.
struct CurvePeak {
  int order = 0;
  double predicted = 0, position = 0, reflectivity = 0;
};
CurvePeak LocatePeak(std::span<const double> x, std::span<const double> y, double predicted, double half_window);

}  // namespace zytcli
