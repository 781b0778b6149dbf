// Lattice constants of a crystal: the independent ones its system needs must
// be given; the ones the system fixes are completed.
#include <algorithm>

#include "core/error_codes.h"
#include "core/state.h"
#include "db/db.h"
#include "db/db_file.h"
#include "serve/message.h"

namespace zyt {

void RedLat(const char* code, std::array<int, 6>& latNeed, int& error) {
  static bool saved = false;
  RoutineScope scope("Zyt/RedLat", saved);
  // The name of the help file of the prompt the library never shows.
  DbFileName file("space.zyt");
  auto& s = State();
  auto& L = s.Lattice;

  static constexpr std::array<std::array<int, 6>, 8> kNeeded = {{
      {1, 0, 0, 0, 0, 0},  // cubic
      {1, 0, 1, 0, 0, 0},  // hexagonal
      {1, 0, 1, 0, 0, 0},  // tetragonal
      {1, 0, 0, 1, 0, 0},  // rhombohedral
      {1, 1, 1, 0, 0, 0},  // rhombic
      {1, 1, 1, 0, 1, 0},  // monoclinic
      {1, 1, 1, 1, 1, 1},  // triclinic
      {1, 0, 1, 0, 0, 0},  // any other code
  }};
  int sym = s.Symmetry;
  latNeed = kNeeded[static_cast<std::size_t>(sym >= 1 && sym <= 7 ? sym - 1 : 7)];

  int missing = 0;
  for (int i = 1; i <= 6; ++i) {
    if (latNeed[static_cast<std::size_t>(i - 1)] != 1 || L[static_cast<std::size_t>(i - 1)] > 0)
      continue;
    ++missing;
    if (i <= 3)
      WriteMessageAt(2 + missing, "('Spacing <',I1,'>:  ',10('_'))", {i});
    else
      WriteMessageAt(2 + missing, "('  Angle <',I1,'>:  ',10('_'))", {i - 3});
  }

  if (missing > 0) {
    auto& m = Messages();
    std::string_view codeView(code, 20);
    auto n = static_cast<std::size_t>(std::max(Lengh32(codeView), 1));
    WriteMessage("(A,': Enter lattice constant(s): ')", {codeView.substr(0, n)});
    m(2).clear();
    m(3 + missing).clear();
    m(4 + missing) = "Incomplete structures cannot be used with this version of Zyt!";
    error = -(kMissingLatticeBase + missing);
    return;
  }

  switch (sym) {
    case 2: L[1] = L[0], L[3] = L[4] = 90, L[5] = 120; break;
    case 3: L[1] = L[0], L[3] = L[4] = L[5] = 90; break;
    case 4: L[1] = L[2] = L[0], L[4] = L[5] = L[3]; break;
    case 5: L[3] = L[4] = L[5] = 90; break;
    case 6: L[3] = L[5] = 90; break;
    case 7: break;
    default: L[1] = L[2] = L[0], L[3] = L[4] = L[5] = 90; break;
  }
}

}  // namespace zyt
