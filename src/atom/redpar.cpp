// Reader of atom.zyt: one element's entry, its checks, and the physics that
// can be done at load time (f0, the absorption constants c and d, dispersion,
// cross-section, Debye-Waller parameter).
#include <algorithm>
#include <array>
#include <cmath>

#include "atom/atom.h"
#include "core/db_path.h"
#include "core/error_codes.h"
#include "serve/message.h"
#include "serve/stop.h"
#include "serve/strings.h"

namespace zyt {

namespace {

constexpr std::array<float, 5> kStandardWaves = {2.28962f, 1.93597f, 1.54052f, 0.70926f, 0.55936f};

// How a reading step ended; anything but Ok ends the entry with kErrDatabase.
enum class Got { Ok, End, Bad };

// Reads the records of one entry through the work line.
class EntryReader {
 public:
  bool open(const DbFileName& file) { return in_.open(file); }
  // Next line, comments skipped.
  Got next() { return Convert(in_.next_data()); }
  // Passes over the next n lines, comments included (skipping up to the header).
  Got skip(int n) { return Convert(in_.skip(n)); }
  // A one-line record of reals: missing numbers are 0, extra ones ignored.
  Got reals(float* v, int n) {
    Got g = next();
    if (g != Got::Ok)
      return g;
    int err = 0;
    Rdreal(v, n, line_.span(), err);
    return err ? Got::Bad : Got::Ok;
  }
  // The Debye-Waller record, read as one number and as two.
  Got debye_waller(AtomRecord& rec) {
    Got g = next();
    if (g != Got::Ok)
      return g;
    int err = 0;
    DbReader::Line copy = line_;
    Rdreal(rec.dwOne.data(), 1, copy.span(), err);
    rec.dwOneOk = err == 0;
    err = 0;
    copy = line_;
    Rdreal(rec.dwTwo.data(), 2, copy.span(), err);
    rec.dwTwoOk = err == 0;
    return Got::Ok;
  }
  bool keepable(const IndexSource& source) const { return KeepableRead(in_, source); }
  Got ints(int* v, int n) {
    Got g = next();
    if (g != Got::Ok)
      return g;
    int err = 0;
    Rdint(v, n, line_.span(), err);
    return err ? Got::Bad : Got::Ok;
  }
  // A group of exactly n reals over as many lines as it takes; blank lines
  // are skipped, a line that would overfill the group is an error.
  Got group(float* v, int n) {
    int have = 0;
    while (have < n) {
      Got g = next();
      if (g != Got::Ok)
        return g;
      int fields = N_column(line_.span());
      if (fields == 0)
        continue;
      if (have + fields > n)
        return Got::Bad;
      int err = 0;
      Rdreal(v + have, fields, line_.span(), err);
      if (err)
        return Got::Bad;
      have += fields;
    }
    return Got::Ok;
  }

 private:
  static Got Convert(TextFile::Read r) {
    return r == TextFile::Read::Ok ? Got::Ok : r == TextFile::Read::End ? Got::End : Got::Bad;
  }
  DbReader::Line& line_ = State().WorkLine;
  DbReader in_;
};

// The records of one entry, from the file as they are read (each copied
// into `rec` as it is taken) or, when `kept`, from a record of an earlier
// read of the same file. Each step fills its destination either way.
class EntryRecords {
 public:
  EntryRecords(EntryReader& in, AtomRecord& rec, bool kept) : in_(in), rec_(rec), kept_(kept) {}

  Got modes(std::array<int, 4>& m) {
    if (kept_) {
      m = rec_.modes;
      return Got::Ok;
    }
    Got g = in_.ints(m.data(), 4);
    rec_.modes = m;
    return g;
  }
  Got edge_count(int& n) {
    if (kept_) {
      n = rec_.nE;
      return Got::Ok;
    }
    Got g = in_.ints(&n, 1);
    rec_.nE = n;
    return g;
  }
  // A one-line record of N reals.
  template <std::size_t N>
  Got reals(std::array<float, N>& dest, std::array<float, N>& held) {
    return take(dest, held, [&](float* v) { return in_.reals(v, static_cast<int>(N)); });
  }
  // A group of n reals.
  template <std::size_t N>
  Got group(std::array<float, N>& dest, std::array<float, N>& held, int n) {
    return take(dest, held, [&](float* v) { return in_.group(v, n); });
  }
  // Record 8 as `count` (1 or 2) numbers.
  Got debye_waller(std::array<float, 2>& dw, int count) {
    if (!kept_) {
      Got g = in_.debye_waller(rec_);
      if (g != Got::Ok)
        return g;
    }
    dw = count == 2 ? rec_.dwTwo : rec_.dwOne;
    return (count == 2 ? rec_.dwTwoOk : rec_.dwOneOk) ? Got::Ok : Got::Bad;
  }

 private:
  template <std::size_t N, class Read>
  Got take(std::array<float, N>& dest, std::array<float, N>& held, Read read) {
    if (kept_) {
      dest = held;
      return Got::Ok;
    }
    Got g = read(dest.data());
    held = dest;
    return g;
  }

  EntryReader& in_;
  AtomRecord& rec_;
  bool kept_;
};

// Picks the two table points nearest to lambda and solves
// mu/rho = c*lambda^3 - d*lambda^4 through them. Returns 0, or 1 when no
// table index matches a sorted distance, 2 for a zero determinant.
int SolveAbsorption(double lambda, const std::array<float, 5>& waves, const std::array<float, 5>& mu,
                    float& c, float& d) {
  std::array<float, 5> dist{};
  for (std::size_t i = 0; i < 5; ++i)
    dist[i] = static_cast<float>(std::abs(lambda - waves[i]));
  std::array<int, 5> idx{};
  if (!RankByDistance(dist, 2, idx))
    return 1;
  double l1 = waves[static_cast<std::size_t>(idx[0])], mu1 = mu[static_cast<std::size_t>(idx[0])];
  double l2 = waves[static_cast<std::size_t>(idx[1])], mu2 = mu[static_cast<std::size_t>(idx[1])];
  double l1_3 = l1 * l1 * l1, l1_4 = l1_3 * l1;
  double l2_3 = l2 * l2 * l2, l2_4 = l2_3 * l2;
  double det = l2_3 * l1_4 - l2_4 * l1_3;
  if (!(std::abs(det) >= 1.0e-20))
    return 2;
  c = static_cast<float>((l1_4 * mu2 - l2_4 * mu1) / det);
  d = static_cast<float>((l1_3 * mu2 - l2_3 * mu1) / det);
  return 0;
}

// Integer part of z + 0.1, or false when it is no number an int can hold.
bool AtomicNumber(float z, int& Z) {
  double v = static_cast<double>(z) + 0.1;
  if (!(v > -2147483648.0 && v < 2147483648.0))
    return false;
  Z = static_cast<int>(v);
  return true;
}

double F0Tolerance(int Z) {
  if (Z > 81)
    return 0.07;
  if (Z > 72)
    return 0.06;
  if (Z > 39)
    return 0.05;
  return 0.03;
}

}  // namespace

void RedPar(const char* code, float& density, float& atomicWeight, int& ierr) {
  static bool saved = false;
  RoutineScope scope("Zyt/RedPar", saved);
  CalcState& st = State();
  if (st.iComp < 1 || st.iComp > kMaxComp)
    Stop("RedPar: component number not in range");
  const std::size_t ic = static_cast<std::size_t>(st.iComp - 1);
  AtomData& at = st.atomData[ic];
  const Text<4>& elem = st.Elem[ic];
  const std::string_view name = elem.view();

  // Step 1: the path of atom.zyt, blanked out of DbPath on every return.
  const DbFileName atomFile("atom.zyt");
  const std::string_view path = atomFile.path();

  auto fail = [&](int errCode, std::string_view tmpl) {
    WriteMessage(tmpl, {path, name});
    ierr = errCode;
  };
  constexpr std::string_view kUncomplete =
      "(' \"',A,'\"',/,/,' - uncomplete data',' for element <',A,'>')";
  constexpr std::string_view kReadError = "(' \"',A,'\"',/,/,' - read error',' at element <',A,'>')";
  auto readFailed = [&](Got g) {
    fail(kErrDatabase, g == Got::End ? kUncomplete : kReadError);
  };

  // Step 2: find the element.
  if (elem.blank_or_nul()) {
    std::string_view material(code ? code : "", code ? 20 : 0);
    int n = std::max(Lengh32(material), 1);
    std::string_view shown = code ? material.substr(0, static_cast<std::size_t>(n)) : " ";
    WriteMessage("(A,': Select element <',I2,'>:',/,/,"
                 "'Incomplete structures cannot be used with this version of Zyt!')",
                 {shown, st.iComp});
    ierr = kMissingAtomInput;
    return;
  }
  const int entry = FindEntry(st.atom, name);
  if (entry < 0) {
    fail(kErrDatabase, "(' \"',A,'\"',/,/,' - element name <',A,'> - not found')");
    return;
  }
  const int header = st.atom.Lines[static_cast<std::size_t>(entry)];

  // Step 3: open and skip to the line after the header, unless the entry
  // is kept from an earlier read of the same file.
  static_assert(std::tuple_size_v<decltype(st.kept.atoms)> == std::tuple_size_v<decltype(st.atom.Names)>);
  KeptAtom& kept = st.kept.atoms[static_cast<std::size_t>(entry)];
  const bool fromKept = kept.tag.matches(st.atom.Source, header, name);
  static AtomRecord fresh;
  AtomRecord& rec = fromKept ? kept.rec : fresh;
  EntryReader in;
  EntryRecords records(in, rec, fromKept);
  if (!fromKept) {
    fresh = AtomRecord{};
    if (!in.open(atomFile)) {
      WriteMessage("(' \"',A,'\"',/,/,' - open error')", {path});
      ierr = kErrDatabase;
      return;
    }
    if (Got g = in.skip(header); g != Got::Ok)
      return readFailed(g);
  }

  ElementWork& el = st.elem;
  el = ElementWork{};

  // Record 1: the four modes.
  std::array<int, 4> modes{};
  if (Got g = records.modes(modes); g != Got::Ok)
    return readFailed(g);
  el.mF = modes[0];
  el.mD = modes[1];
  el.mA = modes[2];
  el.mW = modes[3];
  if (el.mF < 1 || el.mF > 2 || el.mD < 1 || el.mD > 3 || el.mA < 1 || el.mA > 5 || el.mW < 1 ||
      el.mW > 3) {
    WriteMessage("(' \"',A,'\"',/,/,' Invalid mode(s) in Zyt database for atom <',A,'>',/,"
                 "' Scattering amplitude calculation mode=',I2,' [1--2]',/,"
                 "' Dispersion corrections calculat. mode=',I2,' [1--3]',/,"
                 "' Absorbtion cross section calcat. mode=',I2,' [1--5]',/,"
                 "' Debye-Waller factor calculation  mode=',I2,' [1--3]')",
                 {path, name, el.mF, el.mD, el.mA, el.mW});
    ierr = kErrAtomData;
    return;
  }

  // Record 2: Z, A, rho.
  std::array<float, 3> zar{};
  if (Got g = records.reals(zar, rec.zar); g != Got::Ok)
    return readFailed(g);
  int Z = 0;
  if (!AtomicNumber(zar[0], Z))
    return readFailed(Got::Bad);
  const float A = zar[1];
  atomicWeight = A;
  density = zar[2];
  at.Z = Z;
  at.A = A;
  if (!(A > 0.0f) || !(zar[2] > 0.0f)) {
    fail(kMissingAtomInput, "(' \"',A,'\"',/,/,' - zero atomic weight',' for <',A,'>')");
    return;
  }

  // Records 3: the coefficients, and f0.
  auto& cf = at.coef;
  if (el.mF == 1) {
    if (Got g = records.group(cf, rec.coef, 9); g != Got::Ok)
      return readFailed(g);
  }
  if (el.mF == 1 && cf[8] != 0.0f) {
    double f0 = static_cast<double>(cf[8]) + cf[0] + cf[2] + cf[4] + cf[6];
    at.f0 = static_cast<float>(f0);
    if (!(std::abs(Z - f0) <= F0Tolerance(Z))) {
      WriteMessage("(' \"',A,'\"',/,/,' - inconsistent A,B,C for',' element <',A,'>:',/,15X,"
                   "'f0=',G15.7,'  #  Z=',I5,/,'a1,b1,a2,b2: ',4G12.4,/,'a3,b3,a4,b4: ',4G12.4,/,"
                   "'c: ',G12.4)",
                   {path, name, at.f0, Z, cf[0], cf[1], cf[2], cf[3], cf[4], cf[5], cf[6], cf[7], cf[8]});
      ierr = kErrAtomData;
      return;
    }
  } else {
    if (el.mF == 2)
      cf.fill(0.0f);
    el.mF = 2;
    cf[0] = 0.0f;
    at.f0 = static_cast<float>(Z);
  }

  // Record 4: the number of edges, then record 5: the edges.
  if (Got g = records.edge_count(el.nE); g != Got::Ok)
    return readFailed(g);
  if (el.nE < 0 || el.nE > kMaxEdges) {
    el.nE = 0;
    fail(kErrDatabase, "(' \"',A,'\"',/,/,' - wrong number of absorpt.','edges for <',A,'>')");
    return;
  }
  if (el.nE == 0 && Z >= 6) {
    fail(kErrDatabase, "(' \"',A,'\"',/,/,' - zero absorption edges',' for <',A,'>')");
    return;
  }
  const double lambda = st.Wave;
  if (el.nE > 0) {
    if (Got g = records.group(el.E, rec.E, el.nE); g != Got::Ok)
      return readFailed(g);

    // Nearest edge over all components of the calculation; ties keep the
    // earlier one.
    if (lambda > 0) {
      double energy = static_cast<double>(kHc) / lambda;
      double best = std::abs(energy - st.EdgeE);
      for (int i = 0; i < el.nE; ++i) {
        double e = el.E[static_cast<std::size_t>(i)];
        if (std::abs(energy - e) < best) {
          best = std::abs(energy - e);
          st.EdgeE = static_cast<float>(e);
          st.EdgeElem = elem;
        }
      }
    }

    // Records 6: oscillator strengths, or a df1/df2 table to fit them to.
    if (el.mD == 1) {
      if (Got g = records.group(el.g, rec.g, el.nE); g != Got::Ok)
        return readFailed(g);
    } else {
      if (el.mD == 2) {
        el.tabWave = kStandardWaves;
      } else if (Got g = records.group(el.tabWave, rec.tabWave, 5); g != Got::Ok) {
        return readFailed(g);
      }
      std::array<float, 10> table{};
      if (Got g = records.group(table, rec.table, 10); g != Got::Ok)
        return readFailed(g);
      std::copy_n(table.begin(), 5, el.tabDf1.begin());
      std::copy_n(table.begin() + 5, 5, el.tabDf2.begin());
      int derr = kOk;
      DISINT(el.tabDf1.data(), el.tabDf2.data(), el.tabWave.data(), derr);
      if (derr != kOk) {
        ierr = derr;
        return;
      }
    }
  }
  DispersionCorrections(A, el.mD);

  // Records 7: absorption.
  if (el.mA == 1) {
    if (Got g = records.reals(el.absPar, rec.absPar); g != Got::Ok)
      return readFailed(g);
  } else if (el.mA == 2) {
    std::array<float, 2> cd{};
    if (Got g = records.reals(cd, rec.cd); g != Got::Ok)
      return readFailed(g);
    el.c = cd[0];
    el.d = cd[1];
  } else if (el.mA == 3 || el.mA == 4) {
    std::array<float, 5> waves = kStandardWaves, mu{};
    if (el.mA == 4) {
      if (Got g = records.group(waves, rec.waves, 5); g != Got::Ok)
        return readFailed(g);
    }
    if (Got g = records.group(mu, rec.mu, 5); g != Got::Ok)
      return readFailed(g);
    int r = SolveAbsorption(lambda, waves, mu, el.c, el.d);
    if (r == 1) {
      fail(kErrDatabase, "(' \"',A,'\"',/,/,' - Problem sorting mu/rho',' in determining c,d for <',A,'>')");
      return;
    }
    if (r == 2) {
      fail(kErrDatabase, "(' \"',A,'\"',/,/,' - Incorrect data resulted in',' zero c,d determinant for <',A,'>')");
      return;
    }
  }
  CROSEC(A, el.c, el.d, Z, at.Sd, at.Sq, el.mA);

  // Record 8: Debye-Waller data, replaced by the structure's when it has its own.
  const int dwMode = EffectiveDwMode(el.mW);
  std::array<float, 2> dw{};
  if (Got g = records.debye_waller(dw, dwMode == 1 ? 2 : 1); g != Got::Ok)
    return readFailed(g);
  if (int over = st.DwMode[ic]; over >= 1 && over <= 3) {
    dw[0] = st.DwValue[ic];
    dw[1] = st.DwTemp[ic];
  }
  int dwErr = kOk;
  DebyeWaller(dwMode, dw[0], dw[1], A, path, name, at.B, dwErr);
  if (dwErr != kOk) {
    ierr = dwErr;
    return;
  }

  at.f0 = static_cast<float>(static_cast<double>(at.f0) + at.df1);

  // Read without a failure from the file indexed, settled: kept for the
  // next request that finds the file unchanged.
  if (!fromKept && in.keepable(st.atom.Source)) {
    kept.rec = fresh;
    kept.tag.set(st.atom.Source.file, header, name);
  }
}

}  // namespace zyt
