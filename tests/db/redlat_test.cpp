/*
 * Checks RedLat, which takes the symmetry code and six lattice constants from State, flags the
 * constants that the crystal system requires, and then either derives the others or lists what is
 * missing. The helper sets State before each call and keeps the flags for the test. A failure
 * shows in a negative error number and a form in the message lines.
 */
#include <array>

#include "db_fixture.h"

using namespace zyt;
using namespace zyt_test;

namespace {

using Lat = std::array<float, 6>;
using Need = std::array<int, 6>;

class RedLatTest : public DbTest {
 protected:
  int Run(int symmetry, Lat lattice, std::string_view code = "Sample") {
    State().Symmetry = symmetry;
    State().Lattice = lattice;
    Text<20> c(code);
    int err = 0;
    RedLat(c.data(), need_, err);
    ExpectBareDir();
    return err;
  }
  Need need_{};
};

TEST_F(RedLatTest, CompletesByCrystalSystem) {
  struct Case {
    int symmetry;
    Lat given;
    Need need;
    Lat completed;
  };
  // Constants fixed by symmetry are overwritten even when given: cubic {5, 7, 8, 1, 2, 3} becomes
  // three spacings of 5 and angles of 90. Symmetry 4 needs one spacing and one angle and copies
  // both, so 4 and 60 fill all six places.
  const Case cases[] = {
      {1, {5, 7, 8, 1, 2, 3}, {1, 0, 0, 0, 0, 0}, {5, 5, 5, 90, 90, 90}},
      {2, {3, 0, 5, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {3, 3, 5, 90, 90, 120}},
      {3, {3, 9, 5, 1, 1, 1}, {1, 0, 1, 0, 0, 0}, {3, 3, 5, 90, 90, 90}},
      {4, {4, 0, 0, 60, 0, 0}, {1, 0, 0, 1, 0, 0}, {4, 4, 4, 60, 60, 60}},
      {5, {1, 2, 3, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 2, 3, 90, 90, 90}},
      {6, {1, 2, 3, 0, 100, 0}, {1, 1, 1, 0, 1, 0}, {1, 2, 3, 90, 100, 90}},
      {7, {1, 2, 3, 70, 80, 95}, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 70, 80, 95}},
      {0, {2, 0, 3, 5, 5, 5}, {1, 0, 1, 0, 0, 0}, {2, 2, 2, 90, 90, 90}},
      {8, {2, 0, 3, 5, 5, 5}, {1, 0, 1, 0, 0, 0}, {2, 2, 2, 90, 90, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symmetry);
    Messages().clear();
    EXPECT_EQ(Run(c.symmetry, c.given), 0);
    EXPECT_EQ(need_, c.need);
    EXPECT_EQ(State().Lattice, c.completed);
    ExpectMsg({});
  }
}

TEST_F(RedLatTest, MissingConstantsMonoclinic) {
  Messages()(8) = "kept";
  // A negative spacing counts as missing, just like zero.
  Lat given = {4, 0, -1, 0, 0, 0};
  EXPECT_EQ(Run(6, given), -7);
  // On failure the constants stay as given; none is derived from the one that is known.
  EXPECT_EQ(State().Lattice, given);
  ExpectMsg({"Sample: Enter lattice constant(s):", "", "Spacing <2>:  __________", "Spacing <3>:  __________",
             "  Angle <2>:  __________", "", "Incomplete structures cannot be used with this version of Zyt!",
             "kept"});
}

TEST_F(RedLatTest, MissingEverythingTriclinic) {
  // All six are missing, so 4 + 6 = 10 lines. A blank code still leaves one blank before the
  // colon.
  EXPECT_EQ(Run(7, {0, 0, 0, 0, 0, 0}, ""), -10);
  ExpectMsg({" : Enter lattice constant(s):", "", "Spacing <1>:  __________", "Spacing <2>:  __________",
             "Spacing <3>:  __________", "  Angle <1>:  __________", "  Angle <2>:  __________",
             "  Angle <3>:  __________", "", "Incomplete structures cannot be used with this version of Zyt!"});
}

TEST_F(RedLatTest, HexagonalWithoutC) {
  EXPECT_EQ(Run(2, {3, 0, 0, 0, 0, 0}, "Zn"), -5);
  ExpectMsg({"Zn: Enter lattice constant(s):", "", "Spacing <3>:  __________", "",
             "Incomplete structures cannot be used with this version of Zyt!"});
}

}  // namespace
