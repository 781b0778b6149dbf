#include "calc/zyt1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "atom/atom.h"
#include "calc/lattice.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "db/db.h"
#include "db/db_file.h"
#include "serve/message.h"
#include "serve/stop.h"

namespace zyt {

namespace {

constexpr const char* kSymmetryNames[8] = {
    "Cubic",       "Hexagonal/Threegonal", "Tetragonal",     "Threegonal(Rhombohedral)",
    "Rhombic",     "Monoclinic",           "Threeclinic",    "** Amorphous **",
};

// The physical constants are those of the record; pi and the angle factors
// are computed.
void SetConstants(Constants& k) {
  k = Constants{};
  k.pi = 4.0f * std::atan(1.0f);
  k.deg = k.pi * 0.0055555557f;
  k.sec = k.deg * 0.00027777778f;
}

void NormaliseTexts(CalcState& st, char* code, float wave, int mode, int& symmetry) {
  if (st.Line[0] == '\0')
    st.Line.clear();
  if (mode == kModeAskWave && wave == 0)
    st.Line.clear();
  if (code[0] == '\0')
    std::memset(code, ' ', kCodeLen);
  if (symmetry < 0 || symmetry > 8)
    symmetry = 0;
  for (auto& e : st.Elem)
    if (e[0] == '\0')
      e.clear();
}

// An index whose file changed since it was built (or whose file had not
// settled then) is built again before the request reads the file: an entry
// read at the line an older file had it at would be some other entry.
template <std::size_t W, std::size_t M>
void ForgetIfChanged(DatabaseIndex<W, M>& index, std::string_view name) {
  if (index.Loaded && !SameFileAsIndexed(index.Source, name))
    index.Loaded = 0;
}

// The indexes are built once per file; a failed build is tried again next
// request. Only the files this request reads are looked at.
void LoadIndexes(CalcState& st, int mode, int& ierr) {
  if (mode == kModeNew || mode == kModeDatabase || mode == kModeDbLattice)
    ForgetIfChanged(st.coord, "coord.zyt");
  if (mode != kModeSums)
    ForgetIfChanged(st.atom, "atom.zyt");
  if (!(st.Wave > 0))
    ForgetIfChanged(st.wave, "wave.zyt");
  if (!st.coord.Loaded) {
    BasIni("coord.zyt", st.coord, 1, ierr);
    if (ierr != kOk)
      return;
    st.coord.Count = st.coord.Complete;
  }
  if (!st.atom.Loaded) {
    BasIni("atom.zyt", st.atom, 0, ierr);
    if (ierr != kOk)
      return;
    // These two lists are read once per process: one without a single entry
    // (a file caught while being rewritten) is read again next request
    // rather than kept for good.
    if (st.atom.Count == 0)
      st.atom.Loaded = 0;
  }
  if (!(st.Wave > 0) && !st.wave.Loaded) {
    BasIni("wave.zyt", st.wave, 0, ierr);
    if (ierr == kOk && st.wave.Count == 0)
      st.wave.Loaded = 0;
  }
}

// A line entry whose wavelength is blank, zero, negative or overflows its
// float gives no energy to compute with: it counts as a read error of the
// line database.
void ReportDamagedLine() {
  DbFileName file("wave.zyt");
  WriteDbMessage("(' \"',A,'\"',/,/,' - read error')", {file.path()});
}

void ReportSymmetry(const char* code, int requested) {
  WriteMessage("('ZYT -- E R R O R:',/,/,'Symmetry of structure <',A,'> - is not ',A)",
               {std::string_view(code, kCodeLen), Text<24>(SymmetryName(requested)).view()});
}

void ReportOccupation(const CalcState& st, const char* code, int i) {
  MessageLines& msg = Messages();
  std::string_view name = Trimmed(std::string_view(code, kCodeLen));
  msg(1) = "Structure: " + std::string(name);
  msg(2) = "Enter occupation for <" + std::string(st.Elem[static_cast<std::size_t>(i - 1)].trimmed()) + ">_?";
  msg(3).clear();
  msg(4) = "This request is not supportedin the current version of zyt!";
}

// The components were checked against the capacity of the state when they
// came from the databases; in modes 3 to 5 they come from the caller.
bool ComponentsFit(const CalcState& st, int& ierr) {
  if (st.nComp < 0 || st.nComp > kMaxComp) {
    WriteMessage("('ZYT -- E R R O R:',/,/,'Number of components ',I11,' outside [0--',I2,']')",
                 {st.nComp, kMaxComp});
    ierr = kErrCapacity;
    return false;
  }
  if (st.Symmetry == kAmorphous)
    return true;
  for (int i = 1; i <= st.nComp; ++i) {
    const int n = st.nAtoms[static_cast<std::size_t>(i - 1)];
    if (n > kMaxPos) {
      WriteMessage("('ZYT -- E R R O R:',/,/,'Number of atoms ',I11,' of component ',I2,' exceeds ',I3)",
                   {n, i, kMaxPos});
      ierr = kErrCapacity;
      return false;
    }
  }
  return true;
}

bool OccupationOutOfRange(float q) { return q < 0 || q > 1.0f; }

// Lists the missing structure parameters like a page with a cursor; returns
// the number of lines used.
int ListRequired(const CalcState& st, float rho) {
  MessageLines& msg = Messages();
  msg.clear();
  msg(1) = "The folowing structure parameters are required:";
  int line = 2, col = 1;
  auto place = [&](std::string_view item) {
    if (line > kMsgLines)
      return;
    CopyText(msg(line).span().subspan(static_cast<std::size_t>(col - 1), item.size()), item);
    col += static_cast<int>(item.size()) + 1;
    if (col > 64) {
      ++line;
      col = 1;
    }
  };
  auto newLine = [&] {
    if (line <= kMsgLines && !msg(line).blank()) {
      ++line;
      col = 1;
    }
  };
  char item[32];
  const bool amorphous = st.Symmetry == kAmorphous;
  if (!amorphous) {
    for (int i = 1; i <= 6; ++i) {
      const auto ii = static_cast<std::size_t>(i - 1);
      if (st.LatNeed[ii] && !(st.Lattice[ii] > 0)) {
        std::snprintf(item, sizeof item, "Lattice_constant%d", i);
        place(item);
      }
    }
  }
  if (amorphous && !(rho > 0)) {
    msg(2) = "Density";
    line = 2;
    col = 9;
  }
  newLine();
  for (int i = 1; i <= st.nComp; ++i) {
    if (st.Elem[static_cast<std::size_t>(i - 1)].blank()) {
      std::snprintf(item, sizeof item, "Atom%02d", i);
      place(item);
    }
  }
  newLine();
  for (int i = 1; i <= st.nComp; ++i) {
    if (OccupationOutOfRange(st.Occup[static_cast<std::size_t>(i - 1)])) {
      std::snprintf(item, sizeof item, "Occupation%02d", i);
      place(item);
    }
  }
  if (line > kMsgLines)
    return kMsgLines;
  return msg(line).blank() ? line - 1 : line;
}

// Cell mass, density or formula-unit volume, and the zero-order
// susceptibility with the factors the reflections use.
void ZeroOrder(CalcState& st, float& Rho, float& xr0, float& xi0) {
  double mass = 0;
  for (int i = 0; i < st.nComp; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    mass += static_cast<double>(st.nAtoms[ii]) * st.Occup[ii] * st.atomData[ii].A;
  }
  mass /= st.k.avogadro;
  st.CellMass = static_cast<float>(mass);
  if (st.Symmetry == kAmorphous) {
    // A density that is not positive describes no material: a negative one
    // would come back as a result with a negative volume.
    if (!(Rho > 0))
      Stop("Error in db_control");
    st.Volume = static_cast<float>(mass * 1.0e24 / Rho);
  } else {
    Rho = static_cast<float>(mass * 1.0e24 / st.Volume);
  }
  const double pi = st.k.pi, wave = st.Wave, volume = st.Volume;
  st.Xfac = static_cast<float>(-st.k.r0 * wave * wave / (pi * volume));
  st.Ifac = static_cast<float>(wave / (2 * pi * volume));
  double xr = 0, xq = 0, xd = 0;
  for (int i = 0; i < st.nComp; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    const double nq = static_cast<double>(st.nAtoms[ii]) * st.Occup[ii];
    xr += nq * st.atomData[ii].f0 * st.Xfac;
    xq += nq * st.atomData[ii].Sq * st.Ifac;
    xd += nq * st.atomData[ii].Sd * st.Ifac;
  }
  xr0 = static_cast<float>(xr);
  xi0 = static_cast<float>(xq + xd);
}

}  // namespace

const char* SymmetryName(int code) {
  return code >= 1 && code <= 8 ? kSymmetryNames[code - 1] : "";
}

void Zyt1(float* Lattice, float& Wave, char* Code, float& Rho, int nReflex, const int* IH, const int* IK,
          const int* IL, int& Symmetry, int& Mode, const ReflexOutputs& out, float& xr0, float& xi0,
          int& ierr) {
  CalcState& st = State();
  st.coord.Max = 200;
  st.atom.Max = 100;
  st.wave.Max = 50;
  static bool saved = false;
  RoutineScope scope("Zyt1", saved);
  SetConstants(st.k);

  if (Mode == kModeReload) {
    ReloadStructures(st);
    Mode = kModeNew;
  }
  st.Wave = Wave;
  NormaliseTexts(st, Code, Wave, Mode, Symmetry);
  if (Mode == kModeDatabase || Mode == kModeDbLattice) {
    for (auto& e : st.Elem)
      e.clear();
    st.Occup.fill(0);
    if (Mode == kModeDatabase) {
      std::fill(Lattice, Lattice + 6, 0.0f);
      st.Poisson = 0;
    }
  }
  if (Mode != kModeSums) {
    st.EdgeE = -100.0f;
    st.EdgeElem.clear();
  }
  ierr = kOk;

  LoadIndexes(st, Mode, ierr);
  if (ierr != kOk)
    return;
  // Mode 5 takes the caller's wavelength as it is; one that is not positive
  // is resolved like any other, so it never passes as a missing reflection.
  if (Mode != kModeSums || !(st.Wave > 0)) {
    const bool fromLine = !(st.Wave > 0);
    RedWav(st.Wave, 0, ierr);
    if (ierr != kOk)
      return;
    if (fromLine && !(st.Wave > 0 && std::isfinite(st.Wave))) {
      ReportDamagedLine();
      ierr = kErrDatabase;
      return;
    }
  }
  std::copy(Lattice, Lattice + 6, st.Lattice.begin());
  const bool newMaterial = Mode == kModeNew || Mode == kModeDatabase || Mode == kModeDbLattice;
  // Whether the only item missing so far is the density of a formula.
  bool onlyDensityMissing = false;
  if (newMaterial) {
    RedCor(Code, 0, Rho, ierr);
    onlyDensityMissing = InputMissing(ierr) && !(Rho > 0);
    if (EndsRequest(ierr))
      return;
  }
  st.nIndex = st.Symmetry == kHexagonal ? 4 : 3;
  if (Symmetry != 0 && Symmetry != st.Symmetry) {
    ReportSymmetry(Code, Symmetry);
    ierr = kErrSymmetry;
    return;
  }
  if (st.Symmetry > kCubic)
    st.Poisson = 0;
  if (st.Symmetry != kAmorphous && newMaterial) {
    RedLat(Code, st.LatNeed, ierr);
    if (EndsRequest(ierr))
      return;
    st.RecipReady = 0;
    if (ierr == kOk)
      BACKLAT();
  }

  if (st.nComp != 0) {
    if (!ComponentsFit(st, ierr))
      return;
    if (Mode != kModeSums) {
      float density = 0;
      for (int i = 1; i <= st.nComp; ++i) {
        st.iComp = i;
        const auto ii = static_cast<std::size_t>(i - 1);
        density = 0;
        // RedPar reports through a code of its own, so a missing item of an
        // earlier component does not look like a failure of this one.
        int err = kOk;
        RedPar(Code, density, st.atomData[ii].A, err);
        if (EndsRequest(err)) {
          ierr = err;
          return;
        }
        if (InputMissing(err)) {
          ierr = err;
          onlyDensityMissing = false;
        }
        float& q = st.Occup[ii];
        if (q == 0)
          q = 1.0f;
        else if (q > 1.0f)
          q *= 0.01f;
        if (OccupationOutOfRange(q)) {
          ReportOccupation(st, Code, i);
          ierr = kMissingAtomInput;
          onlyDensityMissing = false;
        }
      }
      if (Rho == 0 && st.nComp == 1 && st.Symmetry == kAmorphous) {
        Rho = density;
        // A one-element formula such as "Si2" takes the element's density,
        // as a bare element does; nothing is then missing.
        if (onlyDensityMissing && Rho > 0) {
          ierr = kOk;
          Messages().clear();
        }
      }
    }
    if (EndsRequest(ierr))
      return;
    if (InputMissing(ierr)) {
      ierr = -ListRequired(st, Rho);
    } else {
      ZeroOrder(st, Rho, xr0, xi0);
      Reflections(nReflex, IH, IK, IL, out, ierr);
      if (ierr != kOk)
        return;
    }
  }

  Wave = st.Wave;
  std::copy(st.Lattice.begin(), st.Lattice.end(), Lattice);
  Symmetry = st.Symmetry;
}

}  // namespace zyt
