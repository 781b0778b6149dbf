// The calculation state: one process-wide record of the calculation library,
// filled by the readers (src/db, src/atom) and read by the computing routines
// (src/calc). It outlives a request: request modes 3 to 5 reuse the material
// of the last.
#pragma once
#include <array>

#include "core/db_index.h"
#include "core/entry_cache.h"
#include "core/material.h"
#include "serve/text.h"

namespace zyt {

// Physical constants, set by the driver at the start of every request.
struct Constants {
  float pi = 0, deg = 0, sec = 0;
  float r0 = 2.81794e-5f;           // classical electron radius, Angstrom
  float compton = 0.0242631f;       // Compton wavelength, Angstrom
  float rydberg = 0.001097373f;     // 1/Angstrom
  float hbar = 1.054573e-27f;       // erg s
  float boltzmann = 1.380658e-16f;  // erg/K
  float avogadro = 6.0221367e+23f;  // 1/mol
};
constexpr float kHc = 12.3981f;  // keV Angstrom

// Per-component atom data, filled by RedPar for component iComp.
struct AtomData {
  int Z = 0;
  float A = 0;      // atomic weight, g/mol
  float B = 0;      // Debye-Waller parameter, square Angstrom
  float f0 = 0;     // f(0) + df1 after RedPar
  std::array<float, 9> coef{};  // a1 b1 a2 b2 a3 b3 a4 b4 c; a1 = 0 marks them absent
  float df1 = 0, df2 = 0;
  float Sd = 0, Sq = 0;  // dipole and quadrupole absorption cross-sections, square Angstrom
};

// Per-element working values of RedPar and the physics it calls.
struct ElementWork {
  int mF = 0, mD = 0, mA = 0, mW = 0;
  int nE = 0;
  std::array<float, kMaxEdges> E{};  // edge energies, keV
  std::array<float, kMaxEdges> g{};  // oscillator strengths
  std::array<float, 5> tabWave{}, tabDf1{}, tabDf2{};
  std::array<float, 5> absPar{};     // absorption mode 1 parameters
  float c = 0, d = 0;                // mu/rho = c lambda^3 - d lambda^4
};

struct CalcState {
  Constants k;

  // Exchange block (mirrors the ZYT arguments).
  Text<6> Line;
  int nComp = 0;
  std::array<Text<4>, kMaxComp> Elem;
  std::array<int, kMaxComp> nAtoms{};
  std::array<float, kMaxComp> Occup{};
  float Poisson = 0;
  float EdgeE = 0;
  Text<4> EdgeElem;

  // Wavelength.
  float Wave = 0;  // Angstrom

  // Database directory and indexes.
  Text<80> DbPath;
  int DbDirLen = 0;
  CoordIndex coord;
  AtomIndex atom;
  WaveIndex wave;
  // Entries parsed from those files, while the files keep their identity.
  EntryCache kept;

  // Material.
  int Symmetry = 0;  // the material's code 1..8
  std::array<float, 6> Lattice{};
  std::array<int, 6> LatNeed{};
  std::array<std::array<float, kMaxPos>, kMaxComp> X{}, Y{}, Z{};
  std::array<int, kMaxComp> DwMode{};
  std::array<float, kMaxComp> DwValue{}, DwTemp{};
  float Volume = 0;              // cell (formula unit) volume, cubic Angstrom
  std::array<double, 6> Recip{}; // reciprocal metric, see src/calc/lattice.h
  int RecipReady = 0;
  int nIndex = 3;                // 4 for hexagonal reflections

  // Atom data.
  int iComp = 1;  // 1-based
  std::array<AtomData, kMaxComp> atomData;
  ElementWork elem;
  float SampleTemp = 0;  // shared by the whole library (Debye-Waller)

  // The record a database reader is working on. Kept apart from message
  // line 20 so a reader's record never reaches the caller's message lines.
  Text<80> WorkLine;

  // Zero-order work values used by the reflection part.
  float CellMass = 0, Xfac = 0, Ifac = 0;

  AtomData& comp() { return atomData[static_cast<std::size_t>(iComp - 1)]; }
};

CalcState& State();

// Mode -1: the structure file is read again at the next request that needs
// it, its kept entries with its index.
inline void ReloadStructures(CalcState& st) {
  st.coord.Loaded = 0;
  for (KeptStructure& k : st.kept.structures)
    k.tag.valid = false;
}

}  // namespace zyt
