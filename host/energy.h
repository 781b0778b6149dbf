// Photon energy and wavelength as the hosts convert them, and the energy
// range the hosts compute for.
#pragma once
#include <optional>
#include <string>

namespace zytcli {

// hc in keV Angstrom, the current exact value (h, c and e are defined
// constants of the SI). The library converts internally with 12.3981,
// 26 ppm less; the hosts convert a given energy with this one.
constexpr double kHcExact = 12.398419843320026;
// hc as the library converts internally (edge energies, dispersion).
constexpr double kHcLibrary = 12.3981;

// The band the shipped atom data were fitted and checked for (see
// docs/data-accuracy.md); outside it the values are extrapolated.
constexpr double kBandLowKeV = 4;
constexpr double kBandHighKeV = 40;
// Outside these the hosts refuse to compute at all.
constexpr double kMinKeV = 0.1;
constexpr double kMaxKeV = 1000;

inline double WaveFromEnergy(double kev) { return kHcExact / kev; }
inline double EnergyFromWave(double angstrom) { return kHcExact / angstrom; }

// The warning line for an energy outside the band, or nothing.
std::optional<std::string> BandWarning(double kev);
// Empty when the energy may be computed, else why not, e.g.
// "the energy 0.05 keV lies below 0.1 keV, beyond the atom data".
std::string EnergyRefusal(double kev);

}  // namespace zytcli
