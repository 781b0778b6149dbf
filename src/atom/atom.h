// Per-element physics of the calculation library: the atom database reader
// and what it calls (dispersion corrections, absorption cross-section,
// Debye-Waller parameter), and the scattering factor of the reflections.
//
// All of them work on the calculation state (src/calc/state.h) for the
// component State().iComp (1-based): they read and fill
// State().atomData[iComp - 1] and the per-element work record State().elem.
#pragma once
#include <array>
#include <string_view>

#include "core/error_codes.h"

namespace zyt {

// Reads the atom.zyt entry of the element of component State().iComp and
// leaves its atom data (Z, A, coefficients, f0 + df1, df1, df2, Sd, Sq, B) in
// State().atomData[iComp - 1]; updates State().EdgeE / EdgeElem with the edge
// nearest to the X-ray energy.
//
// Before the call: State().iComp, State().Elem[iComp - 1], State().Wave
// (Angstrom, 0 when not given), State().k (constants), State().DbPath /
// DbDirLen (directory), State().atom (index of atom.zyt), and the
// structure's DwMode / DwValue / DwTemp of the component. ierr is 0.
// code: the 20-character material code (only used in the refusal message
// for a blank element name; need not be NUL-terminated).
// density, atomicWeight: set from record 2 as soon as it is read.
// ierr (core/error_codes.h): kOk (warnings may stand in the message lines),
// kErrDatabase, kErrAtomData, kMissingAtomInput, kErrDispersionFit from the
// table fit, or kErrTemperature from the Debye-Waller parameter. The file name is blanked out of DbPath on
// every return.
void RedPar(const char* code /*20*/, float& density, float& atomicWeight, int& ierr);

// Scattering amplitude fh(s) = f0(s) + df1 of component State().iComp at
// s = sin(theta)/lambda (1/Angstrom). Sets ierr to kErrNoFormFactor (with its message lines)
// when the element has no coefficients; the result then means nothing.
// Otherwise ierr is left as it is.
float Forfac(float s, int& ierr);

// Edge function F(x, j): real-part contribution of edge j (1-based) with unit
// oscillator strength at x = E / E(j). x must be > 0; at x = 1 (logarithmic
// singularity) a large finite value of the right sign is returned.
double EdgeF(double x, int j);

// Exponent p(j) of the power law of edge j: 1.75, 1.3333333, 1.5.
float EdgeExponent(int j);

// Dispersion corrections: sets df1, df2 of component State().iComp from
// State().elem (nE, E, g) and State().Wave. A and mD do not change the result.
void DispersionCorrections(float A, int mD);

// Oscillator strengths g(1..nE) of State().elem from tabulated df1, df2 at
// five wavelengths (Angstrom). Lowers nE to 10 when above. On failure writes
// its message, sets ierr = kErrDispersionFit and g to zeros; leaves ierr alone on success.
void DISINT(const float df1T[5], const float df2T[5], const float lambdaT[5], int& ierr);

// Ranks five table points by their distance from the X-ray energy or
// wavelength: sorts a copy of dist ascending (exchange sort) and, for each of
// the first `ranks` sorted values, sets idx (0-based) to the largest point
// whose distance equals it exactly, so two points at the same distance give
// the later one twice. False when a sorted value matches no point (a NaN).
bool RankByDistance(const std::array<float, 5>& dist, int ranks, std::array<int, 5>& idx);

// Solves a * x = b for n unknowns by Gaussian elimination (rows exchanged
// only below the threshold 1.0e-26). a is row-major with leading dimension
// lda: element (r, c), 1-based, is a[(r - 1) * lda + (c - 1)]. a and b are
// overwritten. status 0 success; 1 failure with x set to zeros.
void GAUSS(float* a, float* b, float* x, int lda, int n, int& status);

// Photo-absorption cross-sections (dipole Sd, quadrupole Sq, square
// Angstrom per atom) of component State().iComp at State().Wave in mode mA
// (1..5). When the mode cannot be applied it writes a warning into message
// lines 1-3, sets mA = 5 and uses df2; no error code.
void CROSEC(float A, float c, float d, int Z, float& Sd, float& Sq, int& mA);

// Debye-Waller mode in effect for component State().iComp: the structure's
// override DwMode when 1..3, else the element's own mode mW.
int EffectiveDwMode(int mW);

// Debye-Waller parameter B (square Angstrom) for the effective mode (1..3).
// value: B (mode 1) or the Debye temperature (modes 2, 3); t0: the
// temperature of B in mode 1 (0 means 293). Uses and may set
// State().SampleTemp. path and name fill the failure messages; a failure
// sets ierr = kErrTemperature (kErrDatabase for a zero atomic weight) and
// leaves B unchanged.
void DebyeWaller(int mode, float value, float t0, float A, std::string_view path,
                 std::string_view name, float& B, int& ierr);

// Debye function phi(x) = (1/x) * integral_0^x t / (e^t - 1) dt, x > 0, by
// repeated Simpson halving to 0.001.
double DebyeFunction(double x);

}  // namespace zyt
