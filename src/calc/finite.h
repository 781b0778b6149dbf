// NaN and infinities have no physical meaning here: a request that is given
// one, or whose numbers would produce one, fails instead of reporting success
// with numbers a host cannot use.
#pragma once

#include "calc/reflex.h"

namespace zyt {

constexpr int kNotFiniteArgument = 30;  // a caller's number is NaN or infinite
constexpr int kNotFiniteResult = 31;    // the numbers given produce no finite result

// Checks Wave, Rho, the six lattice constants, Poisson and the occupations
// of the caller's first nComp components (in the calculation state). On the
// first one that is not finite: message lines naming it, ierr 30, false.
bool ArgumentsFinite(float wave, float rho, const float* lattice, int& ierr);

// Checks every number a successful request hands back (only Wave, Rho and
// Lattice when the material has no components, as nothing else was then
// computed). On the first one that is not finite: message lines naming it,
// ierr 31, false.
bool ResultsFinite(int nReflex, const ReflexOutputs& out, float xr0, float xi0, float wave, float rho,
                   const float* lattice, int& ierr);

}  // namespace zyt
