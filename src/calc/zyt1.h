// The calculation driver: one request from the normalised input to the
// zero-order susceptibility and the reflections.
#pragma once

#include "calc/reflex.h"
#include "core/material.h"

namespace zyt {

// Request modes.
constexpr int kModeReload = -1;  // structure list read again, then as 0
constexpr int kModeNew = 0;      // new material, caller's values kept
constexpr int kModeDatabase = 1; // material wholly from the databases
constexpr int kModeDbLattice = 2;// database composition, caller's lattice
constexpr int kModeWave = 3;     // same material, new wavelength
constexpr int kModeAskWave = 4;  // as 3; Wave 0 blanks the line name
constexpr int kModeSums = 5;     // same material and wavelength

// The names of the symmetry codes (core/material.h) as messages show them.
const char* SymmetryName(int code);  // 24 characters, blank-padded

// Works on the exchange block of State(), which the entry has filled; the
// other arguments are the caller's own (Code: 20 characters; the reflection
// arrays: nReflex elements each). ierr: 0 success, > 0 failure, < 0 input
// missing (minus the number of message lines listing it).
void Zyt1(float* Lattice, float& Wave, char* Code, float& Rho, int nReflex, const int* IH, const int* IK,
          const int* IL, int& Symmetry, int& Mode, const ReflexOutputs& out, float& xr0, float& xi0,
          int& ierr);

}  // namespace zyt
