/*
 * Runs RedCor on material codes and checks how each is resolved: as a structure in coord.zyt, then
 * as an element of the atom index, then as a chemical formula. The fixture writes and indexes one
 * structure file that holds both good and broken entries. Results arrive in the global State, in
 * the density argument and in the message lines, so values left by one call can influence the
 * next.
 */
#include "db_fixture.h"

using namespace zyt;
using namespace zyt_test;

namespace {

// After "#name" an entry gives the number of components, the symmetry code and the density; "1 2
// 7.1" is one component, symmetry 2, density 7.1. A lattice line follows unless the symmetry is 8.
// Each component then has an element line, a line with atom count and occupation, and, for
// crystals, one line per position. The element line may add Debye-Waller data: "O   2 0.5 300" is
// mode 2, value 0.5, temperature 300.
constexpr const char* kCoord =
    "; structure fixture\n"
    "#Silicon\n"
    "; comment before the first data line\n"
    "1 1 2.33\n"
    "5.4309 0.28\n"
    "; comments may stand before any line\n"
    "Si\n"
    "  2 1.0\n"
    "0 0 0\n"
    "; between positions too\n"
    "0.25,0.25,0.25\n"
    "#Si\n"
    "1 1 2.33\n"
    "5.43\n"
    "Si\n"
    "  1\n"
    "0 0 0\n"
    "#Zinc\n"
    "1 2 7.1\n"
    "2.66 4.95\n"
    "Zn\n"
    "  2 1.0\n"
    "0.3333 0.6667 0.25\n"
    "0.6667 0.3333 0.75\n"
    "#Cubic3\n"
    "1 1 1.0\n"
    "5.0 0.3 1.0\n"
    "Si\n"
    "  1\n"
    "0 0 0\n"
    "#Glass\n"
    "2 8 2.2\n"
    "Si\n"
    "  1 1.0\n"
    "O   2 0.5 300\n"
    " 25 0.5\n"
    "#GlassNoRho\n"
    "1 8 0\n"
    "Si\n"
    "  1\n"
    "#H2O\n"
    "0 8 1.0\n"
    "#Bad?x\n"
    "0 8 1.0\n"
    "#SiXx\n"
    "0 8 1.0\n"
    "#Crowded\n"
    "1 1 1.0\n"
    "5.0\n"
    "Si\n"
    " 21\n"
    "#Sym9\n"
    "1 9 1.0\n"
    "#Sym0\n"
    "1 0 1.0\n"
    "4.0\n"
    "Si\n"
    "  1\n"
    "0 0 0\n"
    "#Eleven\n"
    "11 8 1.0\n"
    "#DwBadMode\n"
    "1 1 1.0\n"
    "5\n"
    "Si   4\n"
    "  1\n"
    "0 0 0\n"
    "#DwWord\n"
    "1 1 1\n"
    "5\n"
    "Si   abc\n"
    "  1\n"
    "0 0 0\n"
    "#Blanks\n"
    "1 1 1\n"
    "5\n"
    "Si\n"
    "  1\n"
    "\n"
    "#CountZero\n"
    "1 1 1\n"
    "5\n"
    "Si\n"
    "  0\n"
    "#CountWord\n"
    "1 1 1\n"
    "5\n"
    "Si\n"
    "abc\n"
    "#PosWord\n"
    "1 1 1\n"
    "5\n"
    "Si\n"
    "  1\n"
    "x y z\n"
    "#LatWord\n"
    "1 1 1\n"
    "five\n"
    "#Unfinished\n"
    "0 1 0\n"
    "5.0\n"
    "#Truncated\n"
    "1 1 1\n"
    "5\n"
    "Si\n"
    "  2\n"
    "0 0 0";

class RedCorTest : public DbTest {
 protected:
  // The base set-up must come first: it replaces the whole State and would wipe the atom and
  // structure indexes filled here.
  void SetUp() override {
    DbTest::SetUp();
    SetAtoms({"H", "O", "Al", "Si", "Ca", "Zn", "Fe+"});
    LoadCoord(kCoord);
  }
  // Runs RedCor on a code as the driver passes it (20 characters).
  int Run(std::string_view code, float rho = 0) {
    // Code and density are kept in members because RedCor changes both in place and the tests read
    // them back after the call.
    code_ = code;
    rho_ = rho;
    int err = 0;
    RedCor(code_.data(), 0, rho_, err);
    ExpectBareDir();
    return err;
  }
  std::string Path() const { return Dir() + "coord.zyt"; }
  Text<20> code_;
  float rho_ = 0;
};

TEST_F(RedCorTest, CrystalStructure) {
  // Zero counts as not given, so the 0.28 behind the lattice constant in the file is taken over.
  State().Poisson = 0;
  EXPECT_EQ(Run("Silicon"), 0);
  auto& s = State();
  EXPECT_EQ(s.Symmetry, 1);
  EXPECT_FLOAT_EQ(rho_, 2.33f);
  EXPECT_FLOAT_EQ(s.Lattice[0], 5.4309f);
  EXPECT_FLOAT_EQ(s.Poisson, 0.28f);
  EXPECT_EQ(s.nComp, 1);
  EXPECT_EQ(s.Elem[0], "Si");
  EXPECT_EQ(s.nAtoms[0], 2);
  EXPECT_FLOAT_EQ(s.Occup[0], 1.0f);
  EXPECT_FLOAT_EQ(s.X[0][1], 0.25f);
  EXPECT_FLOAT_EQ(s.Y[0][1], 0.25f);
  EXPECT_FLOAT_EQ(s.Z[0][1], 0.25f);
  EXPECT_EQ(s.DwMode[0], 0);
  ExpectMsg({});
}

TEST_F(RedCorTest, CallersValuesTakePrecedence) {
  // Non-blank, positive values set before the call win over the file: 5.5 stays although the entry
  // says 5.4309, and "Ge" stays although it says Si.
  auto& s = State();
  s.Lattice[0] = 5.5f;
  s.Poisson = 0.3f;
  s.Elem[0] = "Ge";
  s.Occup[0] = 0.5f;
  EXPECT_EQ(Run("Silicon", 3.0f), 0);
  EXPECT_FLOAT_EQ(rho_, 3.0f);
  EXPECT_FLOAT_EQ(s.Lattice[0], 5.5f);
  EXPECT_FLOAT_EQ(s.Poisson, 0.3f);
  EXPECT_EQ(s.Elem[0], "Ge");
  EXPECT_FLOAT_EQ(s.Occup[0], 0.5f);
}

TEST_F(RedCorTest, HexagonalLeavesTheOthersForTheLatticeCheck) {
  EXPECT_EQ(Run("Zinc"), 0);
  auto& s = State();
  EXPECT_EQ(s.Symmetry, 2);
  // The two numbers of the entry go to the first and third places. The second spacing and the
  // angles remain zero until RedLat completes them.
  EXPECT_EQ(s.Lattice, (std::array<float, 6>{2.66f, 0, 4.95f, 0, 0, 0}));
  EXPECT_EQ(s.nAtoms[0], 2);
  EXPECT_FLOAT_EQ(s.X[0][1], 0.6667f);
}

TEST_F(RedCorTest, StructureBeforeElement) {
  // "Si" is both a structure and an element here. Symmetry 1 shows that the structure was chosen,
  // as an element would give 8.
  EXPECT_EQ(Run("Si"), 0);
  EXPECT_EQ(State().Symmetry, 1);
  EXPECT_FLOAT_EQ(State().Lattice[0], 5.43f);
}

TEST_F(RedCorTest, Element) {
  // An element code replaces the element already in State, unlike a structure entry, which keeps
  // the caller's.
  State().Elem[0] = "Xx";
  EXPECT_EQ(Run("Al", 0), 0);
  auto& s = State();
  EXPECT_EQ(s.nComp, 1);
  EXPECT_EQ(s.Elem[0], "Al");
  EXPECT_EQ(s.nAtoms[0], 1);
  EXPECT_EQ(s.Symmetry, 8);
  // A missing density is no error for an element and stays zero; for a formula it ends the call
  // with -1.
  EXPECT_EQ(rho_, 0.0f);
  ExpectMsg({});
  // The exact case of the atom index counts; "Fe+" is a name of four characters.
  EXPECT_EQ(Run("Fe+"), 0);
  EXPECT_EQ(State().Elem[0], "Fe+");
}

TEST_F(RedCorTest, Formula) {
  EXPECT_EQ(Run("Al2 O3", 3.9f), 0);
  auto& s = State();
  EXPECT_EQ(s.Symmetry, 8);
  EXPECT_EQ(s.nComp, 2);
  EXPECT_EQ(s.Elem[1], "O");
  EXPECT_EQ(s.nAtoms[1], 3);
  EXPECT_EQ(code_, "Al2O3");  // given back without blanks
  ExpectMsg({});

  // The formula is parsed before the density is checked, so the two components are set in State
  // even though the call fails.
  EXPECT_EQ(Run("Al2O3", 0), -1);
  EXPECT_EQ(s.nComp, 2);
  ExpectMsg({"Density required for the material with chemical formula <Al2O3>"});

  // A leading blank matches no element: read as a formula, it needs a density.
  EXPECT_EQ(Run(" Al", 0), -1);
  EXPECT_EQ(code_, "Al");
}

TEST_F(RedCorTest, FiveCharactersAreNeverAnElement) {
  // The first four characters "Si  " name an element, but the code is longer.
  EXPECT_EQ(Run("Si  X", 1), 4);
  ExpectMsg({"Structure code <SiX> parsed as a chemical formula,", "but element <X> not found in the database file:",
             "", "\"" + Dir() + "Atom.Zyt\""});
}

TEST_F(RedCorTest, FormulaFailures) {
  const std::string d = Dir();
  // The capital L starts an element of its own, so the code splits into A, L2 and O3. The message
  // names A, the first one missing from the index.
  EXPECT_EQ(Run("AL2O3", 1), 4);
  ExpectMsg({"Structure code <AL2O3> parsed as a chemical formula,", "but element <A> not found in the database file:",
             "", "\"" + d + "Atom.Zyt\""});
  // nComp and Elem stay as parsed.
  EXPECT_EQ(State().nComp, 3);
  EXPECT_EQ(State().Elem[1], "L");

  // An illegal character, a syntax error and a nested group all end in the same report; the
  // parser's own message does not appear in it.
  for (const char* code : {"Fe0.9O", "silicon", "((OH)2)2"}) {
    SCOPED_TRACE(code);
    Messages().clear();
    EXPECT_EQ(Run(code, 1), 5);
    ExpectMsg({"\"" + d + "Coord.Zyt\"", "\"" + d + "Atom.Zyt\"", "",
               " - structure code <" + std::string(code) + "> not found in these databases.",
               "Also it cannot not be parsed as a chemical formula"});
  }
}

TEST_F(RedCorTest, BlankCode) {
  for (int i = 1; i <= 20; ++i)
    Messages()(i) = "kept";
  EXPECT_EQ(Run(""), 1);
  std::vector<std::string> want(20, "kept");
  want[0] = "No crystal code specified!";
  EXPECT_EQ(Msg(), want);
}

TEST_F(RedCorTest, AmorphousStructures) {
  auto& s = State();
  EXPECT_EQ(Run("Glass"), 0);
  EXPECT_EQ(s.Symmetry, 8);
  EXPECT_FLOAT_EQ(rho_, 2.2f);
  EXPECT_EQ(s.nComp, 2);
  EXPECT_EQ(s.nAtoms[1], 25);  // no limit of 20 for an amorphous component
  EXPECT_FLOAT_EQ(s.Occup[1], 0.5f);
  EXPECT_EQ(s.DwMode[1], 2);
  EXPECT_FLOAT_EQ(s.DwValue[1], 0.5f);
  EXPECT_FLOAT_EQ(s.DwTemp[1], 300.0f);
  EXPECT_EQ(s.Lattice, (std::array<float, 6>{}));

  // Without components the code is the formula.
  EXPECT_EQ(Run("H2O"), 0);
  EXPECT_EQ(s.nComp, 2);
  EXPECT_EQ(s.Elem[0], "H");
  EXPECT_EQ(s.nAtoms[0], 2);
  // The density comes from the entry, since the call passed 0. The same formula without an entry
  // would have failed with -1.
  EXPECT_FLOAT_EQ(rho_, 1.0f);

  // A component line with only the element sets no override; one of an
  // earlier material does not carry over, whatever path resolves the code.
  for (const char* code : {"Glass", "Al2O3", "Al", "Silicon"}) {
    SCOPED_TRACE(code);
    // Stale values are planted before each code. The four codes cover an amorphous entry, a
    // formula, an element and a crystal, and the density of 1.0 is passed because the formula
    // needs one.
    s.DwMode = {3, 3};
    s.DwValue = {1, 1};
    EXPECT_EQ(Run(code, 1.0f), 0);
    EXPECT_EQ(s.DwMode[0], 0);
    EXPECT_EQ(s.DwValue[0], 0.0f);
  }
  EXPECT_EQ(Run("Glass"), 0);
  EXPECT_EQ(s.DwMode[1], 2);
}

TEST_F(RedCorTest, StructureFailures) {
  const std::string p = "\"" + Path() + "\"";
  struct Case {
    const char* code;
    int error;
    std::vector<std::string> lines;
  };
  // Amorphous entries fail with 5 when the density is missing or the name gives no usable formula;
  // faulty structure data fails with 3. Cubic3 has three lattice numbers where Silicon's two are
  // accepted, Crowded announces 21 positions against a limit of 20, and Truncated promises two
  // positions but the file ends after one.
  const Case cases[] = {
      {"GlassNoRho", 5,
       {p, "", "Missing, zero, or negative density data", "in the database for the amorphous structure:",
        "GlassNoRho"}},
      {"Bad?x", 5, {p, "", "Syntax error is chemical formula: <Bad?x>", "", "Illegal character(s) in material formula"}},
      {"SiXx", 5, {p, "", "Error parsing SiXx", "Atom <Xx> not found in ZYT database"}},
      {"Cubic3", 3, {p, "", "Cubic3 - wrong number of lattice constants (3)"}},
      {"Crowded", 3, {p, "", "Crowded - number of coords for component  1 exceeds  20"}},
      {"Sym9", 3, {p, "", "Sym9 - invalid symmetry code"}},
      {"Eleven", 3, {p, "", "Eleven - number of components >  10"}},
      {"DwBadMode", 3, {p, "", "DwBadMode - invalid Debye-Waller factor for \"Si  \""}},
      {"DwWord", 3, {p, "", "DwWord - invalid Debye-Waller factor for \"Si  \""}},
      {"CountZero", 3, {p, "", "CountZero - uncomplete data for the structure"}},
      {"CountWord", 3, {p, "", " - read error at structure <CountWord>"}},
      {"PosWord", 3, {p, "", " - read error at structure <PosWord>"}},
      {"LatWord", 3, {p, "", " - read error at structure <LatWord>"}},
      {"Truncated", 3, {p, "", "Truncated - uncomplete data for the structure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh State is needed for each case, because lattice, element or density values kept from
    // the previous code would take precedence over the file.
    SetUp();
    EXPECT_EQ(Run(c.code), c.error);
    ExpectMsg(c.lines);
  }
}

TEST_F(RedCorTest, SymmetryZeroIsCubic) {
  // The entry's header carries symmetry code 0, which is stored as 1, and its single lattice
  // number is read as for any cubic structure.
  EXPECT_EQ(Run("Sym0"), 0);
  EXPECT_EQ(State().Symmetry, 1);
  EXPECT_FLOAT_EQ(State().Lattice[0], 4.0f);
}

TEST_F(RedCorTest, BlankLineIsReadAsZeros) {
  // The 9 proves that the blank position line was read as 0 and not skipped with the old value
  // left in place.
  State().X[0][0] = 9;
  EXPECT_EQ(Run("Blanks"), 0);
  EXPECT_EQ(State().X[0][0], 0.0f);
}

TEST_F(RedCorTest, CountsAboveTheArraysNeverReachTheState) {
  // Eleven announces 11 components and Crowded 21 atoms. A count stored before its check would
  // remain in State after the error, where later loops could run beyond the limits of 10 and 20.
  State().nComp = 4;
  EXPECT_EQ(Run("Eleven"), 3);
  EXPECT_LE(State().nComp, 10);
  State().nAtoms[0] = 1;
  EXPECT_EQ(Run("Crowded"), 3);
  EXPECT_LE(State().nAtoms[0], 20);
}

TEST_F(RedCorTest, EntryOnlyInTheIndex) {
  // Entries the file no longer holds as indexed: a structure without
  // components, and a file that has gone.
  auto& c = State().coord;
  // Behind Count the incomplete entry is not found by name.
  EXPECT_EQ(Run("Unfinished", 1), 5);
  Messages().clear();
  // Truncated comes later in the file but is found by name in another test, so the index keeps
  // incomplete entries behind the complete ones. Raising Count by one brings this entry into the
  // search and reaches RedCor's own check for zero components.
  ASSERT_EQ(c.Names[static_cast<std::size_t>(c.Complete)], "Unfinished");
  ++c.Count;
  EXPECT_EQ(Run("Unfinished"), 3);
  ExpectMsg({"\"" + Path() + "\"", "", "Unfinished - zero number of components"});

  // The index still lists Zinc at its old line, but the file now ends after its first line. The
  // reader has to report this instead of using what it finds.
  Write("coord.zyt", "#Silicon\n");
  Messages().clear();
  EXPECT_EQ(Run("Zinc"), 3);
  ExpectMsg({"\"" + Path() + "\"", "", "Zinc - uncomplete data for the structure"});

  std::remove(Path().c_str());
  Messages().clear();
  EXPECT_EQ(Run("Zinc"), 3);
  ExpectMsg({"\"" + Path() + "\"", "", " - open error"});
}

}  // namespace
