// Lattice geometry: the cell volume and the reciprocal metric of the current
// lattice constants, and lengths of reciprocal-lattice vectors given by their
// Miller indices.
#pragma once

namespace zyt {

// Reads State().Lattice (a, b, c in Angstrom, alpha, beta, gamma in degrees);
// writes State().Volume, State().Recip (a*^2, b*^2, c*^2, a*b*cos(gamma*),
// a*c*cos(beta*), b*c*cos(alpha*)) and sets State().RecipReady. Lattice
// constants that describe no cell stop the request ("BACKLAT: wol<=0").
void BACKLAT();

// Reciprocal-space scalar product of two index vectors of n (3 or 4)
// elements: (h, k, l) or (h, k, i, l); i does not enter. Calls BACKLAT first
// when the metric is not ready.
float ScalarProduct(const int* h1, const int* h2, int n);

// |H| = 1/d in 1/Angstrom.
float VectorLength(const int* h, int n);

}  // namespace zyt
