// Specular reflectivity of a mirror, a coated mirror or a periodic
// multilayer, against grazing angle at one energy or against energy at one
// angle: the request as the hosts take it, the result and its forms.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optics_material.h"

namespace zytcli {

struct MirrorLayer {
  MaterialChoice material;
  double thickness = 0;  // Angstrom
  double roughness = 0;  // rms of its top surface, Angstrom
};

enum class AngleUnit { kMrad, kDeg };

struct MirrorRequest {
  MaterialChoice substrate;
  double substrate_roughness = 0;        // Angstrom
  std::vector<MirrorLayer> layers;       // from the surface down
  std::vector<MirrorLayer> period;       // repeated `periods` times below them
  int periods = 0;
  // Against angle at `energy` (keV) or at the X-ray `line`, or against
  // energy at `angle`.
  std::optional<double> energy;
  std::optional<std::string> line;
  std::optional<double> angle;  // in `unit`
  std::optional<double> from, to;  // the range: angles in `unit`, or keV
  int points = 0;                  // 0: the default
  AngleUnit unit = AngleUnit::kMrad;
};

// A mirror curve's radiation as a host was given it: a curve against angle
// at one energy (a line, a wavelength or an energy), or against energy at
// one angle.
struct MirrorRadiation {
  std::optional<std::string> line{};
  std::optional<double> wave{}, energy{}, angle{}, from{}, to{}, angle_from{}, angle_to{};
};

// Puts the radiation into the request, or refuses it with an
// OpticsInputError that names the inputs as `name` spells them for the host
// ("angle_from" is "--angle-from" to the program).
void ApplyMirrorRadiation(MirrorRequest& r, const MirrorRadiation& given,
                          const std::function<std::string(std::string_view)>& name);

struct MirrorMedium {
  std::string role;  // "substrate", "layer 1", "period layer 2"
  MaterialAlong material;
  double critical_angle = 0;  // rad, at the request's energy (angle curves)
};

struct MirrorPeak {
  int order = 0;
  double predicted = 0, position = 0, reflectivity = 0;  // in the curve's unit (mrad or keV)
};

struct MirrorResult {
  bool against_energy = false;
  double energy = 0;  // keV (angle curves)
  double angle = 0;   // rad (energy curves)
  std::vector<MirrorMedium> media;
  std::vector<double> x;  // mrad or keV
  std::vector<double> rs, rp;
  std::optional<double> critical_angle;   // rad, of the surface's material (angle curves)
  std::optional<double> critical_energy;  // keV (energy curves), where the surface's critical angle is the angle
  double period = 0;                      // Angstrom, 0 without multilayer
  std::vector<MirrorPeak> peaks;
  std::vector<std::string> warnings;
  std::optional<MaterialFailure> failure;
};

// Throws OpticsInputError for a request the hosts refuse; a material the
// library refuses comes back in `failure`. `max_points` bounds the curve.
MirrorResult ComputeMirror(const MirrorRequest& req, int max_points);

nlohmann::json MirrorJson(const MirrorResult& r);
std::string MirrorReport(const MirrorResult& r, AngleUnit unit);
std::string MirrorCsv(const MirrorResult& r, AngleUnit unit);

}  // namespace zytcli
