// Calculation requests through the C API of libzyt, against the fixture
// databases. The library keeps its database directory and indexes for the
// life of the process, so every test shares one copy of the fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "calc_call.h"
#include "test_support.h"
#include "zyt.h"

using zyt_test::Lines;
using zyt_test::Pad;
using zyt_test::Trim;

namespace {

// Recomputes in double precision what ZYT returns, from the coefficients of the fixture elements,
// and compares the two. Element gives the scattering and absorption of one atom; Xfac and Ifac
// scale a sum over the cell to xr0, xi0 and the reflection moduli. Silicon builds the usual
// request and the run method of CalcCall sends it. The library keeps the last material between
// calls, so modes 3 to 5 depend on the calls before them, and the test that changes coord.zyt has
// to put it back.
constexpr double kPi = std::numbers::pi;
constexpr double kR0 = 2.81794e-5;
constexpr double kAvogadro = 6.0221367e+23;
constexpr double kCuKa1 = 1.540562;
constexpr double kMoKa1 = 0.7093;
constexpr double kSiA = 5.4309;

// The fixture elements: coefficients a1 b1 .. a4 b4 c, atomic weight,
// absorption c and d (mu/rho = c l^3 - d l^4), Debye-Waller B.
struct Element {
  double coef[9];
  double A, c, d, B;
  // At s = 0 every exponential is 1, which leaves c + a1 + a2 + a3 + a4: 13.9976 for Si, close to
  // its 14 electrons.
  double f0() const { return coef[8] + coef[0] + coef[2] + coef[4] + coef[6]; }
  // s is sin(theta) / lambda = 1 / (2 d) in 1/Angstrom, not the full 1 / d that a
  // reciprocal-vector length gives.
  double f(double s) const {
    double sum = coef[8];
    for (int k = 0; k < 4; ++k)
      sum += coef[2 * k] * std::exp(-coef[2 * k + 1] * s * s);
    return sum;
  }
  // Absorption cross-section of one atom in square Angstroms: mu/rho times A / kAvogadro is in
  // cm^2, and 1e16 converts it. Si at Cu-Ka1 gives about 98.42 * 28.0855 * 1e16 / kAvogadro =
  // 4.59e-5.
  double Sd(double lambda) const { return (c - d * lambda) * lambda * lambda * lambda * A * 1e16 / kAvogadro; }
};
const Element kSi{{6.2915, 2.4386, 3.0353, 32.3337, 1.9891, 0.6785, 1.5410, 81.6937, 1.1407}, 28.0855, 30, 2, 0.4632};
const Element kO{{3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.8670, 32.9089, 0.2508}, 15.9994, 20, 1, 0.5};

// The minus sign makes xr0 negative and turns the phase of each real-part sum by pi; moduli
// therefore use its absolute value.
double Xfac(double lambda, double V) { return -kR0 * lambda * lambda / (kPi * V); }
double Ifac(double lambda, double V) { return lambda / (2 * kPi * V); }

class FixtureDatabases : public ::testing::Environment {
 public:
  // Runs once before the first test. The directory must be filled before ZYT and the working
  // directory point to it.
  void SetUp() override {
    dir_ = std::make_unique<zyt_test::TempDir>();
    for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"})
      dir_->write(name, zyt_test::ReadFile(std::string(ZYT_FIXTURE_DIR) + "/" + name));
    env_ = std::make_unique<zyt_test::ScopedEnv>("ZYT", dir_->path().c_str());
    cwd_ = std::make_unique<zyt_test::ScopedCwd>(dir_->path());
  }
  // Reverse order of SetUp: the working directory and ZYT are given back before the directory they
  // point to is removed.
  void TearDown() override {
    cwd_.reset();
    env_.reset();
    dir_.reset();
  }
  // Valid only between SetUp and TearDown, since dir_ is null outside them.
  static const zyt_test::TempDir& dir() { return *dir_; }

 private:
  static inline std::unique_ptr<zyt_test::TempDir> dir_;
  std::unique_ptr<zyt_test::ScopedEnv> env_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FixtureDatabases);

using Request = zyt_test::CalcCall;

// The tolerance is relative, so 90 degrees may be off by 1.8e-4; the tiny constant keeps it above
// zero when the expected value is 0.
void ExpectNear(double actual, double expected, double rel = 2e-6) {
  EXPECT_NEAR(actual, expected, std::abs(expected) * rel + 1e-30) << "expected " << expected;
}

// Wave is 0 here, so the wavelength has to come from the line name. An empty list asks for the
// zero order only.
Request Silicon(std::initializer_list<std::array<int, 3>> list = {}) {
  Request r("Silicon", 0, "Cu-Ka1");
  r.reflections(list);
  return r;
}

TEST(ZytRequest, Silicon400AtCuKa1MatchesTheFormulas) {
  Request r = Silicon({{4, 0, 0}});
  r.Rho = 99;  // a crystal's density comes from its cell
  ASSERT_EQ(r.run(), 0) << r.messages()[0];
  const double lambda = kCuKa1, V = kSiA * kSiA * kSiA;
  ExpectNear(r.Wave, lambda);
  EXPECT_EQ(Trim(r.Line), "Cu-Ka1");
  EXPECT_EQ(r.Symmetry, 1);
  for (int i = 0; i < 3; ++i) {
    ExpectNear(r.Lattice[i], kSiA);
    ExpectNear(r.Lattice[i + 3], 90);
  }
  EXPECT_EQ(r.nComp, 1);
  EXPECT_EQ(r.Elem.substr(0, 4), "Si  ");
  EXPECT_EQ(r.nAtoms[0], 8);
  EXPECT_EQ(r.Occup[0], 1.0f);
  // 1e24 converts the cell volume from cubic Angstroms to cm^3: 8 * 28.0855 / 0.60221 / 160.18 =
  // 2.329 g/cm^3.
  ExpectNear(r.Rho, 8 * kSi.A / kAvogadro * 1e24 / V);
  ExpectNear(r.EdgeE, 1.8389);
  EXPECT_EQ(r.EdgeElem, "Si  ");

  // 8 atoms * 13.9976 * -1.329e-7 gives about -1.488e-5.
  ExpectNear(r.xr0, 8 * kSi.f0() * Xfac(lambda, V));
  ExpectNear(r.xi0, 8 * kSi.Sd(lambda) * Ifac(lambda, V));

  const double s = 2 / kSiA;  // 1 / (2 d), d = a / 4
  // sin(theta) = 1.540562 * 0.36826 = 0.5673, so the Bragg angle is about 34.56 degrees; QB is
  // theta, not 2 theta.
  ExpectNear(r.QB[0], std::asin(lambda * s) * 180 / kPi);
  // The Debye-Waller factor, exp(-0.4632 * 0.13562) = 0.939, damps the real and the absorption
  // part alike. All 8 atoms scatter in phase for 400, hence the factor 8 below.
  const double dw = std::exp(-kSi.B * s * s);
  ExpectNear(r.XrhMod[0], 8 * kSi.f(s) * dw * std::abs(Xfac(lambda, V)));
  ExpectNear(r.XidMod[0], 8 * kSi.Sd(lambda) * dw * Ifac(lambda, V));
  EXPECT_EQ(r.XiqMod[0], 0.0f);
  // Phases are in units of pi, so 1 stands for a factor of -1.
  EXPECT_EQ(r.XrhPhase[0], 1.0f);  // negative real
  EXPECT_EQ(r.XidPhase[0], 0.0f);
  EXPECT_EQ(r.XiqPhase[0], 0.0f);
  EXPECT_TRUE(r.messages().empty());
}

// The two halves of the diamond cell add up as 1 + exp(i pi (h + k + l) / 2). For 200 and 222 the
// exponent is i pi and 3 i pi, so the sum is 0.
TEST(ZytRequest, ForbiddenDiamondReflectionsCancel) {
  Request r = Silicon({{4, 0, 0}, {2, 0, 0}, {2, 2, 2}});
  ASSERT_EQ(r.run(), 0);
  for (int j : {1, 2}) {
    // Compared with the strong 400 reflection rather than with 0, because rounding in the sum of
    // sines and cosines may leave a small rest.
    EXPECT_LT(r.XrhMod[j], 1e-6 * r.XrhMod[0]) << j;
    EXPECT_LT(r.XidMod[j], 1e-6 * r.XidMod[0]) << j;
    EXPECT_GT(r.QB[j], 0);
  }
}

TEST(ZytRequest, SwappedIndexSignsConjugateThePhases) {
  // 111 of the diamond structure is not centrosymmetric about the origin atom:
  // its sum is 4 (1 + I).
  Request r = Silicon({{1, 1, 1}, {-1, -1, -1}});
  ASSERT_EQ(r.run(), 0);
  EXPECT_FLOAT_EQ(r.XrhMod[0], r.XrhMod[1]);
  EXPECT_FLOAT_EQ(r.XidMod[0], r.XidMod[1]);
  EXPECT_FLOAT_EQ(r.QB[0], r.QB[1]);
  EXPECT_NEAR(r.XrhPhase[0], -0.75, 1e-6);  // Xfac is negative
  EXPECT_NEAR(r.XidPhase[0], 0.25, 1e-6);
  EXPECT_NEAR(r.XrhPhase[1], -r.XrhPhase[0], 1e-6);
  EXPECT_NEAR(r.XidPhase[1], -r.XidPhase[0], 1e-6);
  const double s = std::sqrt(3.0) / (2 * kSiA), V = kSiA * kSiA * kSiA;
  // The modulus of 4 (1 + I) is 4 * sqrt(2) = 5.657, and s is half of sqrt(3) / a.
  ExpectNear(r.XrhMod[0], 4 * std::sqrt(2.0) * kSi.f(s) * std::exp(-kSi.B * s * s) * std::abs(Xfac(kCuKa1, V)));
}

TEST(ZytRequest, HexagonalReflectionsUseFourIndices) {
  Request r("SiHex", 1.5f);
  r.reflections({{1, 0, 0}, {1, 1, 0}, {0, 0, 2}});
  ASSERT_EQ(r.run(), 0) << r.messages()[0];
  EXPECT_EQ(r.Symmetry, 2);
  ExpectNear(r.Lattice[1], 3.0);
  ExpectNear(r.Lattice[5], 120);
  const double a = 3.0, c = 5.0, lambda = 1.5;
  // The spacings are a sqrt(3) / 2 for 100, a / 2 for 110 and c / 2 for 002. With lambda 1.5 the
  // sines are 0.2887, 0.5 and 0.3, so 110 lies at exactly 30 degrees.
  ExpectNear(r.QB[0], std::asin(lambda / (2 * a * std::sqrt(3.0) / 2)) * 180 / kPi);
  ExpectNear(r.QB[1], std::asin(lambda / (2 * a / 2)) * 180 / kPi);
  ExpectNear(r.QB[2], std::asin(lambda / (2 * c / 2)) * 180 / kPi);
  const double V = a * a * c * std::sqrt(3.0) / 2;
  ExpectNear(r.Rho, 2 * kSi.A / kAvogadro * 1e24 / V);

  // The third index shows in the warning of a reflection that does not exist.
  const double x = 1.1, lambdaFar = x * a * std::sqrt(3.0);
  // 2 d of 100 is 3 * sqrt(3) = 5.196, and the wave is 1.1 times that, so the sine would be 1.1
  // and no Bragg angle exists.
  Request far("SiHex", static_cast<float>(lambdaFar));
  far.reflections({{1, 0, 0}});
  EXPECT_EQ(far.run(), 5);
  EXPECT_EQ(far.QB[0], 0.0f);
  // -7 marks a result that was not computed, while the angle of an impossible reflection comes
  // back as 0.
  EXPECT_EQ(far.XrhMod[0], -7.0f);
  char line4[40];
  std::snprintf(line4, sizeof line4, "wave/2d=%10.6f > 1.", x);
  EXPECT_EQ(far.messages(), (std::vector<std::string>{"W A R N I N G :", "",
                                                      "Reflex (1 0 -1 0) does not exist for this wavelength:", line4}));
}

// The atom coordinates are not among ZYT's arguments, so these modes rely on those the library
// kept from the last full request. The first request must therefore succeed before the others, and
// no other material may be loaded in between.
TEST(ZytRequest, ModesThreeToFiveReuseTheMaterial) {
  Request first = Silicon({{4, 0, 0}});
  ASSERT_EQ(first.run(), 0);
  const double V = kSiA * kSiA * kSiA;

  // Mode 3: new wavelength, no material code needed.
  Request mo = first.next(3, static_cast<float>(kMoKa1));
  mo.Code = Pad("", 20);
  ASSERT_EQ(mo.run(), 0) << mo.messages()[0];
  ExpectNear(mo.xr0, 8 * kSi.f0() * Xfac(kMoKa1, V));
  ExpectNear(mo.xi0, 8 * kSi.Sd(kMoKa1) * Ifac(kMoKa1, V));
  // The same spacing at the shorter wave gives sin(theta) = 0.2612, about 15.1 degrees.
  ExpectNear(mo.QB[0], std::asin(kMoKa1 * 2 / kSiA) * 180 / kPi);

  // Mode 5: same material and wavelength; the edge fields stay as passed.
  Request sums = mo.next(5, mo.Wave);
  sums.EdgeE = 5.0f;
  sums.EdgeElem = "Xx  ";
  ASSERT_EQ(sums.run(), 0);
  EXPECT_EQ(sums.EdgeE, 5.0f);
  EXPECT_EQ(sums.EdgeElem, "Xx  ");
  EXPECT_FLOAT_EQ(sums.xr0, mo.xr0);
  EXPECT_FLOAT_EQ(sums.XrhMod[0], mo.XrhMod[0]);

  // Mode 5 with no wavelength takes the line's instead of failing silently.
  Request noWave = mo.next(5, 0);
  noWave.Line = Pad("Cu-Ka1", 6);
  ASSERT_EQ(noWave.run(), 0) << noWave.messages()[0];
  EXPECT_FLOAT_EQ(noWave.Wave, first.Wave);
  noWave = mo.next(5, 0);
  noWave.Line = Pad("", 6);
  EXPECT_EQ(noWave.run(), 7);
  EXPECT_EQ(noWave.messages().back(), "No wavelength information provided!");

  // Mode 4 with Wave 0 asks for a wavelength even when Line names one.
  Request ask = first.next(4, 0);
  // Makes sure the copied request still names a line; with a blank one, the missing wavelength
  // would prove nothing about mode 4.
  ASSERT_EQ(ask.Line, "Cu-Ka1");
  EXPECT_EQ(ask.run(), 7);
  EXPECT_EQ(ask.messages(), (std::vector<std::string>{"  Select X-ray wave by one of the ways:", "",
                                                      "Name of characteristic line:", "Wave length   in  Angstroms:",
                                                      "X-ray quant energy  in  Kev:", "",
                                                      "No wavelength information provided!"}));
  EXPECT_EQ(ask.Line, Pad("", 6));
}

TEST(ZytRequest, ReloadModeReadsTheStructureFileAgain) {
  const auto& dir = FixtureDatabases::dir();
  const std::string original = zyt_test::ReadFile(dir.file("coord.zyt"));
  // This request makes sure the index exists before the file changes; otherwise the new entry
  // would be found by a first indexing.
  Request warm = Silicon();
  ASSERT_EQ(warm.run(), 0);
  dir.write("coord.zyt", original + "#Cubo\n1 1 0\n4.0\nSi\n  1   1.0\n0 0 0\n");

  // The file changed since its index was built: it is indexed again, so
  // the new entry is found without a reload.
  Request changed("Cubo", 1.5f);
  EXPECT_EQ(changed.run(), 0) << changed.messages()[0];
  Request reload("Cubo", 1.5f);
  reload.Mode = -1;
  EXPECT_EQ(reload.run(), 0) << reload.messages()[0];
  // The reload mode is used up by the call and comes back as 0, so reusing the same request does
  // not reload again.
  EXPECT_EQ(reload.Mode, 0);
  // One Si atom in a cell of 4^3 = 64 cubic Angstroms gives 28.0855 / 0.60221 / 64 = 0.729 g/cm^3.
  ExpectNear(reload.Rho, kSi.A / kAvogadro * 1e24 / 64);

  dir.write("coord.zyt", original);
  // Later tests share this directory and index, so the original file is put back and read again
  // here.
  Request restore = Silicon();
  restore.Mode = -1;
  EXPECT_EQ(restore.run(), 0);
}

TEST(ZytRequest, SymmetryCheck) {
  Request any = Silicon();
  any.Symmetry = 9;  // out of range: any symmetry
  EXPECT_EQ(any.run(), 0);
  // The argument works both ways: it goes in as a demand and comes back as the symmetry found, 1
  // for this cubic crystal.
  EXPECT_EQ(any.Symmetry, 1);

  Request wrong = Silicon();
  wrong.Symmetry = 2;
  EXPECT_EQ(wrong.run(), 3);
  EXPECT_EQ(wrong.messages(),
            (std::vector<std::string>{"ZYT -- E R R O R:", "",
                                      "Symmetry of structure <Silicon             > - is not Hexagonal/Threegonal"}));
}

TEST(ZytRequest, OccupationsFractionOrPercent) {
  Request base = Silicon();
  ASSERT_EQ(base.run(), 0);
  struct Case {
    float given, used;
  };
  // Values above 1 are percent, so 50 becomes 0.5 and 100 becomes 1, but 1 itself is a full
  // occupation and not 1 percent. 0 counts as not given and ends as 1.
  for (Case c : {Case{50, 0.5f}, Case{0.5f, 0.5f}, Case{100, 1}, Case{1, 1}, Case{0, 1}}) {
    Request r = Silicon();
    r.Occup[0] = c.given;
    ASSERT_EQ(r.run(), 0) << c.given;
    EXPECT_FLOAT_EQ(r.Occup[0], c.used) << c.given;
    ExpectNear(r.xr0, base.xr0 * c.used);
    ExpectNear(r.Rho, base.Rho * c.used);
  }
  Request over = Silicon();
  // As percent this is 1.01, still above 1, so the occupation is asked for again.
  over.Occup[0] = 101;
  EXPECT_EQ(over.run(), -2);
  EXPECT_EQ(over.messages(),
            (std::vector<std::string>{"The folowing structure parameters are required:", "Occupation01"}));
}

TEST(ZytRequest, ChemicalFormula) {
  Request none("SiO2", 1.5f);
  none.reflections({{1, 1, 1}});
  EXPECT_EQ(none.run(), -2);
  EXPECT_EQ(none.messages(), (std::vector<std::string>{"The folowing structure parameters are required:", "Density"}));

  // The blank inside the formula is closed up, and the code comes back in that form.
  Request glass("Si O2", 1.5f);
  glass.Rho = 2.2f;
  glass.reflections({{1, 1, 1}});
  ASSERT_EQ(glass.run(), 0) << glass.messages()[0];
  EXPECT_EQ(glass.Code, Pad("SiO2", 20));
  EXPECT_EQ(glass.Symmetry, 8);
  EXPECT_EQ(glass.nComp, 2);
  // 60.084 / 0.60221 / 2.2 gives about 45.35 cubic Angstroms for one Si and two O; this takes the
  // place of the cell volume.
  const double V = (kSi.A + 2 * kO.A) / kAvogadro * 1e24 / 2.2;  // formula-unit volume
  ExpectNear(glass.xr0, (kSi.f0() + 2 * kO.f0()) * Xfac(1.5, V));
  ExpectNear(glass.xi0, (kSi.Sd(1.5) + 2 * kO.Sd(1.5)) * Ifac(1.5, V));
  // An amorphous material has no reflections, so the requested 111 yields zeros and no error, not
  // the -7 of a failed computation.
  for (auto* v : {&glass.QB, &glass.XrhMod, &glass.XidMod, &glass.XiqMod, &glass.XrhPhase, &glass.XidPhase,
                  &glass.XiqPhase})
    EXPECT_EQ((*v)[0], 0.0f);

  // A single element takes its own density, also written as a formula.
  Request si("Si", 1.5f);
  ASSERT_EQ(si.run(), 0);
  ExpectNear(si.Rho, 2.329);
  Request si2("Si2", 1.5f);
  ASSERT_EQ(si2.run(), 0) << si2.messages()[0];
  ExpectNear(si2.Rho, 2.329);
  EXPECT_TRUE(si2.messages().empty());
  // Two atoms take twice the volume at the same density, so xr0 comes out the same as for the
  // formula "Si".
  const double V2 = 2 * kSi.A / kAvogadro * 1e24 / 2.329;
  ExpectNear(si2.xr0, 2 * kSi.f0() * Xfac(1.5, V2));
}

TEST(ZytRequest, MissingLatticeConstantsAndElements) {
  Request hex("SiHexNoLattice", 1.5f);
  // ierr is minus the number of message lines, the heading counted. Only constants 1 and 3 are
  // asked for, because a hexagonal cell has b = a and fixed angles.
  EXPECT_EQ(hex.run(), -2);
  EXPECT_EQ(hex.messages(), (std::vector<std::string>{"The folowing structure parameters are required:",
                                                      "Lattice_constant1 Lattice_constant3"}));
  Request blank("BlankElement", 1.5f);
  blank.Occup[0] = 101;
  EXPECT_EQ(blank.run(), -3);
  EXPECT_EQ(blank.messages(),
            (std::vector<std::string>{"The folowing structure parameters are required:", "Atom01", "Occupation01"}));
}

TEST(ZytRequest, ReflectionErrorsKeepEarlierResults) {
  // Reflections are worked through in order and the first bad one ends the run. 220 is valid but
  // stands behind 000, so it keeps the -7 mark.
  Request r = Silicon({{4, 0, 0}, {0, 0, 0}, {2, 2, 0}});
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.messages(), (std::vector<std::string>{"Reflection  2 indices are not specified!"}));
  EXPECT_GT(r.QB[0], 0);
  EXPECT_GT(r.XrhMod[0], 0);
  EXPECT_EQ(r.QB[1], -7.0f);
  EXPECT_EQ(r.QB[2], -7.0f);
  EXPECT_LT(r.xr0, 0);  // zero order was computed before

  Request one = Silicon({{0, 0, 0}});
  EXPECT_EQ(one.run(), 1);
  // With a single reflection the number is left blank.
  EXPECT_EQ(one.messages(), (std::vector<std::string>{"Reflection    indices are not specified!"}));
}

TEST(ZytRequest, MessageLinesComeBackBlank) {
  Request r = Silicon({{4, 0, 0}});
  // Filled with text beforehand, so that a line the library leaves unwritten would show up.
  r.Msg.assign(20 * 80, 'x');
  ASSERT_EQ(r.run(), 0);
  EXPECT_EQ(r.Msg, std::string(20 * 80, ' '));
}

TEST(ZytRequest, NulTextsCountAsBlank) {
  // Code and Line as empty NUL-terminated texts, garbage behind the NUL.
  Request noCode("", 1.5f);
  // The explicit length 8 is needed: without it the string would end at the leading NUL and the
  // garbage would never reach the library.
  noCode.Code = std::string("\0garbage", 8) + Pad("", 12);
  EXPECT_EQ(noCode.run(), 1);
  EXPECT_EQ(noCode.messages(), (std::vector<std::string>{"No crystal code specified!"}));
  EXPECT_EQ(noCode.Code, Pad("", 20));

  Request noLine("Silicon", 0);
  noLine.Line = std::string("\0Cu-K", 6);
  EXPECT_EQ(noLine.run(), 7);
  EXPECT_EQ(noLine.Line, Pad("", 6));

  Request elem("Silicon", 1.5f);
  elem.Elem[0] = '\0';
  EXPECT_EQ(elem.run(), 0);
  EXPECT_EQ(elem.Elem.substr(0, 4), "Si  ");
}

TEST(ZytRequest, StopsReturn100AndTheLibraryGoesOn) {
  const std::string errFile = FixtureDatabases::dir().file("Zyt_DLL.err");
  Request cell("SiTriclinic", 1.5f);
  // These angles make a flat cell of zero volume, which stops BACKLAT. The C call turns the stop
  // into ierr 100 instead of letting an exception out.
  cell.Lattice = {5, 5, 5, 120, 120, 120};
  cell.reflections({{1, 0, 0}});
  EXPECT_EQ(cell.run(), 100);
  EXPECT_EQ(cell.messages(), (std::vector<std::string>{"BACKLAT: wol<=0"}));
  EXPECT_EQ(cell.nComp, 1);  // the exchange block still comes back
  EXPECT_EQ(cell.Elem.substr(0, 4), "Si  ");
  EXPECT_NE(zyt_test::ReadFile(errFile).find("BACKLAT: wol<=0"), std::string::npos);

  Request after = Silicon();
  EXPECT_EQ(after.run(), 0);
  EXPECT_FALSE(zyt_test::Exists(errFile));  // each top-level call starts afresh

  // An amorphous material without a density cannot be computed.
  Request glass("SiO2", 1.5f);
  glass.Rho = 2.2f;
  ASSERT_EQ(glass.run(), 0);
  Request sums = glass.next(5, glass.Wave);
  // In a glass the volume follows from the density, so with density 0 there is nothing to divide
  // by.
  sums.Rho = 0;
  EXPECT_EQ(sums.run(), 100);
  EXPECT_EQ(sums.messages(), (std::vector<std::string>{"Error in db_control"}));
  Request negative("Si", 1.5f);
  negative.Rho = -1;
  EXPECT_EQ(negative.run(), 100);
  EXPECT_EQ(Silicon().run(), 0);
}

TEST(ZytRequest, ZeroOrderOnlyNeedsNoReflectionArrays) {
  Request r = Silicon();
  int n = 0, sym = 0, mode = 0, ierr = -1;
  // With n = 0 the index and reflection result arrays may all be null; the numbers after the texts
  // are their widths in characters.
  ZYT(&r.Wave, r.Line.data(), 6, r.Code.data(), 20, &r.Rho, r.Lattice.data(), &n, nullptr, nullptr, nullptr, &sym,
      &mode, nullptr, &r.xr0, &r.xi0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &r.nComp, r.Elem.data(),
      4, r.nAtoms.data(), r.Occup.data(), &r.Poisson, &r.EdgeE, r.EdgeElem.data(), 4, r.Msg.data(), 80, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LT(r.xr0, 0);

  // A missing address is refused, never written through.
  n = 1;
  ZYT(&r.Wave, r.Line.data(), 6, r.Code.data(), 20, &r.Rho, r.Lattice.data(), &n, nullptr, nullptr, nullptr, &sym,
      &mode, nullptr, &r.xr0, &r.xi0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &r.nComp, r.Elem.data(),
      4, r.nAtoms.data(), r.Occup.data(), &r.Poisson, &r.EdgeE, r.EdgeElem.data(), 4, r.Msg.data(), 80, &ierr);
  EXPECT_EQ(ierr, 100);
}

TEST(ZytRequest, CallerComponentsOutsideTheStateAreRefused) {
  Request first = Silicon({{4, 0, 0}});
  ASSERT_EQ(first.run(), 0);
  Request many = first.next(5, first.Wave);
  // Mode 5 takes the component and atom counts from the caller, so they must be checked before
  // they serve as loop limits over the library's own arrays.
  many.nComp = 11;
  EXPECT_EQ(many.run(), 3);
  Request atoms = first.next(5, first.Wave);
  atoms.nAtoms[0] = 21;
  EXPECT_EQ(atoms.run(), 3);
  // The refusal comes before any reflection is computed.
  EXPECT_EQ(atoms.XrhMod[0], -7.0f);
}

TEST(ZytRequest, NonFiniteInputsDoNotCrash) {
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    Request wave = Silicon({{4, 0, 0}});
    wave.Wave = bad;
    // The return code is not checked: these calls only have to come back. The last request of the
    // test shows that no bad value stays behind in the library.
    wave.run();
    Request lattice = Silicon({{4, 0, 0}});
    lattice.Lattice = {bad, 0, 0, 0, 0, 0};
    lattice.run();
    Request occ = Silicon({{4, 0, 0}});
    occ.Occup[0] = bad;
    occ.run();
  }
  // The smallest int is written as a difference because 2147483648 does not fit an int literal.
  // Such huge indices mean a tiny spacing, so wave / 2d is far above 1 and the answer is 5.
  Request big = Silicon({{2147483647, -2147483647 - 1, 2147483647}});
  EXPECT_EQ(big.run(), 5);
  EXPECT_EQ(Silicon().run(), 0);
}

}  // namespace
