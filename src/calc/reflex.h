// Reflection part of a request: for every reflection the Bragg angle and the
// Fourier components of the susceptibility (real part, dipole and quadrupole
// imaginary parts) as moduli and phases divided by pi.
#pragma once

namespace zyt {

// Output arrays of the reflections, nReflex elements each.
struct ReflexOutputs {
  float* QB;
  float* XrhMod;
  float* XidMod;
  float* XiqMod;
  float* XrhPhase;
  float* XidPhase;
  float* XiqPhase;
};

// Works on the material, atom data and the factors Xfac and Ifac of the
// calculation state. A nonzero ierr on return ends the request: 1 indices all
// zero, 5 reflection absent at this wavelength, or the scattering factor's
// code. Reflections before the failing one keep their results.
void Reflections(int nReflex, const int* IH, const int* IK, const int* IL, const ReflexOutputs& out,
                 int& ierr);

}  // namespace zyt
