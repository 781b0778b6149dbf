// The atom.zyt reader on a small fixture: one entry per record layout and per
// failure, read the way the driver calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "core/state.h"
#include "serve/message.h"
#include "serve/stop.h"
#include "test_support.h"

namespace {

using zyt::State;

// Entry names are columns 2-5 of the header lines.
const char* const kFixture =
    "; Test atom database: one entry per record layout and per failure.\n"
    "lines before the first header are ignored\n"
    "#Si   coefficients on 4 + 5 lines, oscillator strengths, shell model, Debye temperature\n"
    "1 1 1 2\n"
    "; a comment between records \xC4\xCD\xB3 with bytes above 127\n"
    "14.0 28.0855 2.33\n"
    "6.2915 2.4386 3.0353 32.3337\n"
    "1.9891 0.6785 1.541 81.6937 1.1407\n"
    "1\n"
    "\n"
    "1.839\n"
    "2.0\n"
    "2.37 4.0 4.5 0 0\n"
    "543\n"
    "#Sj   as Si with the coefficients on one line\n"
    "1 1 1 2\n"
    "14.0 28.0855 2.33\n"
    "6.2915 2.4386 3.0353 32.3337 1.9891 0.6785 1.541 81.6937 1.1407\n"
    "1\n"
    "1.839\n"
    "2.0\n"
    "2.37 4.0 4.5 0 0\n"
    "543\n"
    "#H    no coefficients, no edges, absorption from df2, B given\n"
    "2 1 5 1\n"
    "1.0 1.00794 0.0899\n"
    "0\n"
    "0.5 0\n"
    "#Cu   df1/df2 table at the standard wavelengths, mu/rho at them\n"
    "1 2 3 2\n"
    "29 63.546 8.96\n"
    "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n"
    "2\n"
    "8.979, 1.096\n"
    "-2.0 -2.5 -1.5 0.3 0.2\n"
    "1.0 0.9 0.6 0.3 2.0\n"
    "89.9 52.8\n"
    "49.3\n"
    "50.9 26.5\n"
    "343\n"
    "#Fe   own table wavelengths, own mu/rho wavelengths, c = 0\n"
    "1 3 4 3\n"
    "26 55.845 7.874\n"
    "1 1 1 1 1 1 1 1 0\n"
    "1\n"
    "7.112\n"
    "2.5 2.0 1.5 1.0 0.5\n"
    "-1 -2 -3 -4 -5 1 2 3 4 5\n"
    "2.5 2.0 1.5 1.0 0.5\n"
    "300 200 100 50 20\n"
    "470\n"
    "#Ge   absorption constants c, d; a long last line\n"
    "1 1 2 1\n"
    "32 72.61 5.323\n"
    "16.0816 2.8509 6.3747 0.2516 3.7068 11.4468 3.683 54.7625 2.1313\n"
    "1\n"
    "11.103\n"
    "2.0\n"
    "30 2\n"
    "0.5 0                                                                            999\n"
    "#Zr40 f0 = 40.04 is within the tolerance above Z = 39\n"
    "1 1 5 1\n"
    "40 91.224 6.5\n"
    "20 1 20 1 0.02 1 0.01 1 0.01\n"
    "1\n"
    "17.998\n"
    "1.0\n"
    "0.3 0\n"
    "#Y039 f0 = 39.04 is not\n"
    "1 1 5 1\n"
    "39 88.9 4.47\n"
    "19 1 20 1 0.02 1 0.01 1 0.01\n"
    "#Tol4 f0 = 14.04 for Z = 14\n"
    "1 1 1 1\n"
    "14 28 2.33\n"
    "7 1 7 1 0.02 1 0.01 1 0.01\n"
    "#Bad1 modes out of range\n"
    "3 1 6 0\n"
    "#NoZ  a blank line for the Z line\n"
    "1 1 1 1\n"
    "\n"
    "#NoR  no density\n"
    "2 1 5 1\n"
    "14 28 0\n"
    "#Ne17 seventeen edges\n"
    "2 1 5 1\n"
    "10 20.18 0.0009\n"
    "17\n"
    "#C0   carbon without edges\n"
    "2 1 5 1\n"
    "6 12.011 2.26\n"
    "0\n"
    "#Grp  ten coefficients on one line\n"
    "1 1 5 1\n"
    "14 28 2.33\n"
    "1 1 1 1 1 1 1 1 1 1\n"
    "#Txt  a word where a number belongs\n"
    "1 1 5 1\n"
    "14 28 abc\n"
    "#Det  two equal wavelengths nearest: zero determinant\n"
    "2 1 4 1\n"
    "14 28.0855 2.33\n"
    "1\n"
    "1.839\n"
    "2.0\n"
    "1.54 1.54 3 4 5\n"
    "10 20 30 40 50\n"
    "0.5 0\n"
    "#Dis  a df1/df2 table that cannot be fitted\n"
    "2 3 5 1\n"
    "14 28 2.33\n"
    "3\n"
    "1.839 0.1 0.09\n"
    "1.5 1.5 3 4 5\n"
    "1 2 3 4 5 6 7 8 9 10\n"
    "0.5 0\n"
    "#Dw1  B at 100 K\n"
    "2 1 5 1\n"
    "14 28 2.33\n"
    "1\n"
    "1.839\n"
    "2.0\n"
    "0.5 100\n"
    "#Warn shell model without screening constants\n"
    "2 1 1 1\n"
    "14 28 2.33\n"
    "1\n"
    "1.839\n"
    "2.0\n"
    "0 0 0 0 0\n"
    "0.5 0\n"
    "#Cut  the file ends inside this entry, without a final newline\n"
    "2 1 5 1\n"
    "14 28 2.33\n"
    "1";

// Takes the first n lines of the shared message buffer, blank ones included, so a comparison also
// fixes which line each text stands on.
std::vector<std::string> MessageLines(int n) {
  return zyt_test::Lines(zyt::Messages().data(), n, zyt::kMsgWidth);
}

// The index as the index reader builds it: names and header line numbers.
void IndexEntries(std::string_view text) {
  // The index is process-wide state. Resetting Count is enough to drop an earlier index, since
  // names and lines beyond Count are merely left over.
  auto& index = State().atom;
  index.Count = 0;
  int line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline, as in entry Cut. Then end is the text size, pos becomes
    // size + 1 and the loop ends.
    if (end == std::string_view::npos)
      end = text.size();
    ++line;
    std::string_view l = text.substr(pos, end - pos);
    if (!l.empty() && l[0] == '#') {
      auto i = static_cast<std::size_t>(index.Count++);
      // The length is capped by what follows the '#': "#Si" alone gives two characters, a lone "#"
      // an empty name, and longer headers give columns 2-5.
      index.Names[i] = l.substr(1, std::min<std::size_t>(4, l.size() - 1));
      index.Lines[i] = line;
    }
    pos = end + 1;
  }
  index.Loaded = 1;
}

class RedParTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(kFixture); }

  // Writes the file and indexes the same text, so header line numbers match it, then resets the
  // shared state that RedPar reads or updates. Tests with other content call it again after SetUp.
  void Load(std::string_view content) {
    dir_.write("atom.zyt", content);
    IndexEntries(content);
    zyt::CalcState& st = State();
    st.k = zyt::Constants{};
    st.k.pi = static_cast<float>(4.0 * std::atan(1.0));
    st.DbPath = dir_.dir();
    st.DbDirLen = static_cast<int>(dir_.dir().size());
    // This wavelength corresponds to 12.3981 / 1.54052 = 8.048 keV, the energy from which the
    // distance to an absorption edge is judged.
    st.Wave = 1.54052f;
    // Far below any real edge: its distance to 8.048 keV is about 108, so the first edge read
    // replaces it (silicon's 1.839 is 6.2 away).
    st.EdgeE = -100.0f;
    st.EdgeElem.clear();
    // Zero stands for a temperature not yet set. Reading Si turns it into 293, while Fe with
    // Debye-Waller mode 3 fails until a test sets one.
    st.SampleTemp = 0;
    st.DwMode.fill(0);
    // Mode 0 leaves the Debye-Waller data to the entry in the file; a nonzero mode overrides it
    // for that component.
    st.DwValue.fill(0);
    st.DwTemp.fill(0);
    st.iComp = 1;
    for (auto& a : st.atomData)
      a = zyt::AtomData{};
    zyt::Messages().clear();
  }

  // Reads the element for component comp; returns the error code.
  int Read(std::string_view elem, int comp = 1) {
    // Components count from 1, the arrays from 0. Nothing but the two outputs is reset here, so
    // edge, temperature and atom data carry over from one Read to the next, and several tests
    // depend on that.
    zyt::CalcState& st = State();
    st.iComp = comp;
    st.Elem[static_cast<std::size_t>(comp - 1)] = elem;
    // Cleared so that a value left by an earlier read cannot pass for one this call has set.
    density_ = 0;
    weight_ = 0;
    int ierr = 0;
    zyt::RedPar("Material-20-chars   ", density_, weight_, ierr);
    // The file name never stays behind the directory.
    EXPECT_EQ(State().DbPath.trimmed(), dir_.dir()) << elem;
    return ierr;
  }

  std::string PathLine() const { return " \"" + dir_.dir() + "atom.zyt\""; }
  const zyt::AtomData& Atom(int comp = 1) const {
    return State().atomData[static_cast<std::size_t>(comp - 1)];
  }

  zyt_test::TempDir dir_;
  float density_ = 0, weight_ = 0;
};

TEST_F(RedParTest, SiliconWithEveryDerivedValue) {
  ASSERT_EQ(Read("Si"), 0) << MessageLines(3)[0];
  const zyt::AtomData& at = Atom();
  EXPECT_EQ(at.Z, 14);
  EXPECT_FLOAT_EQ(weight_, 28.0855f);
  EXPECT_FLOAT_EQ(density_, 2.33f);
  EXPECT_FLOAT_EQ(at.A, 28.0855f);
  EXPECT_FLOAT_EQ(at.coef[8], 1.1407f);
  EXPECT_FLOAT_EQ(at.coef[7], 81.6937f);

  // Photon energy over edge energy: 8.048 / 1.839 = 4.376. The oscillator strength of the single
  // edge is the factor 2.0 in both expectations below.
  double x = (12.3981 / 1.54052) / 1.839;
  double pi = State().k.pi;
  EXPECT_NEAR(at.df1, 2.0 * zyt::EdgeF(x, 1), 1e-5);
  // With x = 4.376 this comes to about 0.415.
  EXPECT_NEAR(at.df2, 2.0 * pi / 2 * 1.75 * std::pow(x, -1.75), 1e-6);
  // The coefficients are stored as a1, b1 to a4, b4, then c. At s = 0 the exponentials are 1, so
  // f0 is c plus the four a values, here 13.9976, plus df1.
  EXPECT_NEAR(at.f0, 1.1407 + 6.2915 + 3.0353 + 1.9891 + 1.541 + at.df1, 1e-5);
  EXPECT_NEAR(at.Sd, 1.51633e-5, 1e-10);
  EXPECT_NEAR(at.Sq, 3.15535e-7, 1e-11);
  EXPECT_NEAR(at.B, 0.888, 0.001);
  // The temperature was 0 before the read; evaluating B from the Debye temperature 543 has set
  // room temperature for the components that follow.
  EXPECT_EQ(State().SampleTemp, 293.0f);
  EXPECT_FLOAT_EQ(State().EdgeE, 1.839f);
  EXPECT_EQ(State().EdgeElem.view(), "Si  ");
  EXPECT_EQ(MessageLines(1)[0], "");

  // The scattering factor at s = 0 is what the reader stored.
  int ierr = 0;
  EXPECT_NEAR(zyt::Forfac(0.0f, ierr), at.f0, 1e-5);
  EXPECT_EQ(ierr, 0);
}

// Si splits its nine coefficients 4 + 5 over two lines and Sj has them on one. Both hold the same
// numbers, so the results are compared for exact equality.
TEST_F(RedParTest, GroupsReadTheSameOverOneLineOrSeveral) {
  ASSERT_EQ(Read("Si", 1), 0);
  ASSERT_EQ(Read("Sj", 2), 0);
  EXPECT_EQ(Atom(1).coef, Atom(2).coef);
  EXPECT_EQ(Atom(1).f0, Atom(2).f0);
  EXPECT_EQ(Atom(1).Sd, Atom(2).Sd);
  // Same edge in a later component: the tie keeps the earlier element.
  EXPECT_EQ(State().EdgeElem.view(), "Si  ");
}

// Scattering mode 2 has no coefficients, so f0 is Z plus df1, here 1 + 0. Absorption mode 5
// derives Sd from df2, which is 0 without edges.
TEST_F(RedParTest, HydrogenHasNoEdgesAndNoCoefficients) {
  ASSERT_EQ(Read("H"), 0);
  const zyt::AtomData& at = Atom();
  EXPECT_EQ(at.Z, 1);
  EXPECT_EQ(at.coef[0], 0.0f);
  EXPECT_EQ(at.f0, 1.0f);
  EXPECT_EQ(at.df1, 0.0f);
  EXPECT_EQ(at.df2, 0.0f);
  EXPECT_EQ(at.Sd, 0.0f);
  EXPECT_EQ(at.B, 0.5f);
  EXPECT_EQ(State().EdgeE, -100.0f);  // no edge, nothing nearer
  int ierr = 0;
  zyt::Forfac(0.1f, ierr);
  // A zero coef[0] marks missing coefficients; away from s = 0 Forfac reports code 8 for such an
  // atom.
  EXPECT_EQ(ierr, 8);
}

// The wavelength equals the third standard one, so the third table entries apply: df1 = -1.5, df2
// = 0.6 and mu/rho = 49.3.
TEST_F(RedParTest, CopperTablesAtTheStandardWavelengths) {
  ASSERT_EQ(Read("Cu"), 0) << MessageLines(3)[2];
  const zyt::AtomData& at = Atom();
  // The fit reproduces the nearest table point, the wavelength itself.
  EXPECT_NEAR(at.df1, -1.5, 1e-4);
  EXPECT_NEAR(at.df2, 0.6, 1e-4);
  // c, d go through mu/rho at 1.54052 and 1.93597.
  const auto& el = State().elem;
  for (auto [lambda, mu] : {std::pair{1.54052, 49.3}, std::pair{1.93597, 52.8}})
    EXPECT_NEAR(el.c * std::pow(lambda, 3) - el.d * std::pow(lambda, 4), mu, 1e-3 * mu) << lambda;
  // The cross section per atom is mu/rho times the atomic weight over Avogadro's number: 49.3 *
  // 63.546 / 6.022e23, scaled by 1e16 to square angstroms, gives about 5.2e-5.
  EXPECT_NEAR(at.Sd, 49.3 * 63.546e16 / 6.0221367e23, 1e-3 * at.Sd);
  EXPECT_EQ(at.Sq, 0.0f);
  // The copper K edge is nearer to 8.048 keV than anything before.
  EXPECT_FLOAT_EQ(State().EdgeE, 8.979f);
  EXPECT_EQ(State().EdgeElem.view(), "Cu  ");
}

TEST_F(RedParTest, NearestEdgeOverComponents) {
  ASSERT_EQ(Read("Si", 1), 0);
  EXPECT_EQ(State().EdgeElem.view(), "Si  ");
  ASSERT_EQ(Read("Cu", 2), 0);
  EXPECT_EQ(State().EdgeElem.view(), "Cu  ");
  ASSERT_EQ(Read("Ge", 3), 0);  // 11.103 keV is farther than 8.979
  EXPECT_EQ(State().EdgeElem.view(), "Cu  ");
  EXPECT_FLOAT_EQ(State().EdgeE, 8.979f);
}

TEST_F(RedParTest, IronOwnWavelengthsAndZeroC) {
  State().SampleTemp = 293.0f;  // mode 3 needs one
  ASSERT_EQ(Read("Fe"), 0) << MessageLines(3)[2];
  const zyt::AtomData& at = Atom();
  EXPECT_EQ(at.coef[0], 0.0f);  // c = 0: coefficients absent
  // The file asks for scattering mode 1, but c = 0 switches the element to mode 2, where f0 is Z +
  // df1.
  EXPECT_EQ(State().elem.mF, 2);
  EXPECT_NEAR(at.f0, 26.0 + at.df1, 1e-5);
  const auto& el = State().elem;
  // The ten dispersion values on one line are five df1 followed by five df2, which makes the last
  // one tabDf2[4].
  EXPECT_EQ(el.tabWave, (std::array<float, 5>{2.5f, 2.0f, 1.5f, 1.0f, 0.5f}));
  EXPECT_EQ(el.tabDf2[4], 5.0f);
  // Nearest mu/rho wavelengths to 1.54052: 1.5 and 2.0.
  for (auto [lambda, mu] : {std::pair{1.5, 100.0}, std::pair{2.0, 200.0}})
    EXPECT_NEAR(el.c * std::pow(lambda, 3) - el.d * std::pow(lambda, 4), mu, 1e-3 * mu) << lambda;
  EXPECT_GT(at.B, 0.0f);
}

TEST_F(RedParTest, GermaniumConstantsAndStructureOverride) {
  ASSERT_EQ(Read("Ge"), 0);
  // Taken from the float literal so that it equals the stored wavelength. Mu/rho is then (30 - 2 *
  // 1.54052) * 1.54052^3, about 98.4.
  const double lambda = 1.54052f;
  EXPECT_NEAR(Atom().Sd, (30 - 2 * lambda) * std::pow(lambda, 3) * 72.61e16 / 6.0221367e23, 1e-3 * Atom().Sd);
  EXPECT_EQ(Atom().B, 0.5f);  // the 999 beyond column 80 is not read

  // The structure's mode 2 with theta 374 replaces record 8.
  State().DwMode[0] = 2;
  State().DwValue[0] = 374.0f;
  ASSERT_EQ(Read("Ge"), 0);
  float B = 0;
  int ierr = 0;
  // Called after the read, so it works at the same sample temperature; with equal inputs B has to
  // agree exactly.
  zyt::DebyeWaller(2, 374.0f, 0, 72.61f, "x", "Ge  ", B, ierr);
  EXPECT_EQ(Atom().B, B);
}

// The warning stays in the message lines although the code is 0, so a caller has to judge success
// by the code and not by an empty message. The absorption mode falls back from 1 to 5, which
// derives Sd from df2.
TEST_F(RedParTest, FallbackWarningReachesTheCallerAsSuccess) {
  ASSERT_EQ(Read("Warn"), 0);
  EXPECT_EQ(MessageLines(3), (std::vector<std::string>{"CROSEC: unknown screening constants for element <Warn>", "",
                                                       "-- Using the dispersion corrections to evaluate Xi0!"}));
  EXPECT_EQ(State().elem.mA, 5);
  EXPECT_NEAR(Atom().Sd, 2 * 2.81794e-5 * 1.54052 * Atom().df2, 1e-3 * Atom().Sd);
}

// The three sums exceed Z by the same 0.04. At Z = 40 that is accepted, at 39 and 14 it gives code
// 7. The lines compared at the end are those of the last read.
TEST_F(RedParTest, ToleranceOfTheCoefficientSum) {
  EXPECT_EQ(Read("Zr40"), 0);
  EXPECT_EQ(Read("Y039"), 7);
  EXPECT_EQ(Read("Tol4"), 7);
  EXPECT_EQ(MessageLines(8), (std::vector<std::string>{
                                 PathLine(),
                                 "",
                                 " - inconsistent A,B,C for element <Tol4>:",
                                 "               f0=   14.04000      #  Z=   14",
                                 "a1,b1,a2,b2:    7.000       1.000       7.000       1.000",
                                 "a3,b3,a4,b4:   0.2000E-01   1.000      0.1000E-01   1.000",
                                 "c:   0.1000E-01",
                                 "",
                             }));
}

// The modes 3 1 6 0 are reported together with their ranges, the valid dispersion mode 1 included.
TEST_F(RedParTest, InvalidModes) {
  EXPECT_EQ(Read("Bad1"), 7);
  EXPECT_EQ(MessageLines(8), (std::vector<std::string>{
                                 PathLine(),
                                 "",
                                 " Invalid mode(s) in Zyt database for atom <Bad1>",
                                 " Scattering amplitude calculation mode= 3 [1--2]",
                                 " Dispersion corrections calculat. mode= 1 [1--3]",
                                 " Absorbtion cross section calcat. mode= 6 [1--5]",
                                 " Debye-Waller factor calculation  mode= 0 [1--3]",
                                 "",
                             }));
}

// Failures with the three-line layout: path, blank, reason.
TEST_F(RedParTest, FailuresOfTheEntry) {
  // Names are case-sensitive, so SI is not Si. A zero density (NoR) gets the same text and code -3
  // as the blank Z line (NoZ). Hydrogen may lack edges but carbon (C0) may not. Det has 1.54
  // twice, which makes the two equations for c and d the same on their left side.
  struct Case {
    const char* elem;
    int code;
    std::string reason;
  } cases[] = {
      {"SI", 3, " - element name <SI  > - not found"},
      {"Xx", 3, " - element name <Xx  > - not found"},
      {"NoZ", -3, " - zero atomic weight for <NoZ >"},
      {"NoR", -3, " - zero atomic weight for <NoR >"},
      {"Ne17", 3, " - wrong number of absorpt.edges for <Ne17>"},
      {"C0", 3, " - zero absorption edges for <C0  >"},
      {"Grp", 3, " - read error at element <Grp >"},
      {"Txt", 3, " - read error at element <Txt >"},
      {"Det", 3, " - Incorrect data resulted in zero c,d determinant for <Det >"},
      {"Cut", 3, " - uncomplete data for element <Cut >"},
  };
  for (const Case& c : cases) {
    // Starts each case from a clean state, so no temperature, edge or message of the case before
    // can influence it.
    Load(kFixture);
    EXPECT_EQ(Read(c.elem), c.code) << c.elem;
    EXPECT_EQ(MessageLines(4), (std::vector<std::string>{PathLine(), "", c.reason, ""})) << c.elem;
  }
}

// Weight and Z are filled in even though the call fails on the density, so outputs alone do not
// tell that an entry was accepted.
TEST_F(RedParTest, OutArgumentsAreSetBeforeTheyAreTested) {
  EXPECT_EQ(Read("NoR"), -3);
  EXPECT_FLOAT_EQ(weight_, 28.0f);
  EXPECT_EQ(density_, 0.0f);
  EXPECT_EQ(Atom().Z, 14);
}

// Two equal table wavelengths make the fit singular. Its code 1 and its own message come through
// unchanged, without the path line of the other entry failures.
TEST_F(RedParTest, DispersionFitFailureEndsWithItsCode) {
  EXPECT_EQ(Read("Dis"), 1);
  EXPECT_EQ(MessageLines(2), (std::vector<std::string>{
                                 "DISINT/GAUSS: oscillator strength interpol.failed for element <Dis >", ""}));
}

// The order matters: Si has to be read first to fix the temperature at 293, against which the 100
// K of Dw1 is then refused.
TEST_F(RedParTest, DebyeWallerMismatchAfterRoomTemperature) {
  ASSERT_EQ(Read("Si"), 0);  // sets 293
  EXPECT_EQ(Read("Dw1", 2), 3);
  EXPECT_EQ(MessageLines(4), (std::vector<std::string>{PathLine(), "",
                                                       " - Debye-Waller data temperature mismatch for <Dw1 >", ""}));
  EXPECT_EQ(Read("H", 2), 0);  // T0 = 0 means 293
}

TEST_F(RedParTest, FreshLibraryModeThreeIsRefused) {
  EXPECT_EQ(Read("Fe"), 3);
  EXPECT_EQ(MessageLines(3), (std::vector<std::string>{"Enter  sample temperature (Kelvin degr.)_?", "",
                                                       "This request is not supported in the current version of Zyt."}));
}

TEST_F(RedParTest, BlankElementIsAnInteractiveChoice) {
  EXPECT_EQ(Read("", 3), -3);
  EXPECT_EQ(MessageLines(4), (std::vector<std::string>{"Material-20-chars: Select element < 3>:", "",
                                                       "Incomplete structures cannot be used with this version of Zyt!",
                                                       ""}));
}

TEST_F(RedParTest, MissingFile) {
  // The index in memory still lists Si, so this is a failure to open the file and not one to find
  // the element.
  std::remove(dir_.file("atom.zyt").c_str());
  EXPECT_EQ(Read("Si"), 3);
  EXPECT_EQ(MessageLines(4), (std::vector<std::string>{PathLine(), "", " - open error", ""}));
}

TEST_F(RedParTest, DirectoryWithoutRoomForTheFileNameIsAnOpenError) {
  // A directory that leaves room for only three characters of "atom.zyt":
  // the cut path names another file, which must not be read as atom.zyt.
  const std::string dir = dir_.dir();
  ASSERT_LT(dir.size(), 76u);
  // Directory and prefix together take 77 of the 80 characters: a directory of 30 gets a prefix of
  // 47. The assertion above keeps the prefix at two characters or more.
  const std::string prefix(80 - dir.size() - 3, 'a');
  // The decoy holds a valid fixture, so a reader that opened the cut path would succeed and set Z.
  dir_.write(prefix + "ato", kFixture);
  State().DbPath = dir + prefix;
  State().DbDirLen = static_cast<int>(dir.size() + prefix.size());
  State().Elem[0] = "Si";
  int ierr = 0;
  // Called directly because Read would compare the path with the plain temporary directory, which
  // no longer matches.
  zyt::RedPar("Material-20-chars   ", density_, weight_, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(Atom().Z, 0);  // nothing was read
  // The path fills line 1 of the message; the directory stays without the name.
  EXPECT_EQ(MessageLines(1)[0].substr(0, dir.size() + 2), " \"" + dir);
  EXPECT_EQ(State().DbPath.trimmed(), dir + prefix);
}

TEST_F(RedParTest, FileShorterThanTheIndexSays) {
  Load("#Si\n1 1 1 2\n");
  // Points the index far past the two lines of the file, as if the file had shrunk after indexing.
  State().atom.Lines[0] = 50;
  EXPECT_EQ(Read("Si"), 3);
  EXPECT_EQ(MessageLines(3)[2], " - uncomplete data for element <Si  >");
}

TEST_F(RedParTest, CarriageReturnsReadLikePlainLineEnds) {
  std::string crlf;
  for (const char* p = kFixture; *p; ++p) {
    if (*p == '\n')
      crlf += '\r';
    crlf += *p;
  }
  ASSERT_EQ(Read("Si"), 0);
  // A copy, not a reference, since the next Load clears the atom data that Atom() refers to.
  zyt::AtomData plain = Atom();
  Load(crlf);
  ASSERT_EQ(Read("Si"), 0) << MessageLines(3)[2];
  EXPECT_EQ(Atom().f0, plain.f0);
  EXPECT_EQ(Atom().Sd, plain.Sd);
  EXPECT_EQ(Atom().B, plain.B);
}

}  // namespace

namespace {

// Runs without the fixture, so it saves what it changes. Both functions leave by exception here,
// and the routine depth and database path must still be back at their earlier values afterwards.
TEST(RedParStop, ComponentOutOfRangeStopsTheRequestAndRestoresTheStack) {
  zyt::CalcState& st = zyt::State();
  const int depth = zyt::Control().RoutineDepth;
  const zyt::Text<80> dbPath = st.DbPath;
  const int saved = st.iComp;
  for (int comp : {0, 11}) {
    st.iComp = comp;
    float density = 0, weight = 0;
    int ierr = 0;
    EXPECT_THROW(zyt::RedPar("X                   ", density, weight, ierr), zyt::StopRequest) << comp;
    EXPECT_THROW(zyt::Forfac(0.1f, ierr), zyt::StopRequest) << comp;
    EXPECT_EQ(zyt::Control().RoutineDepth, depth);
    EXPECT_EQ(st.DbPath.view(), dbPath.view());
  }
  st.iComp = saved;
}

}  // namespace
