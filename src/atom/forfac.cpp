// Scattering amplitude of a component at a reflection: the analytic
// four-Gaussian form plus the real dispersion correction.
#include <cmath>

#include "atom/atom.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "serve/message.h"
#include "serve/stop.h"

namespace zyt {

float Forfac(float s, int& ierr) {
  static bool saved = false;
  RoutineScope scope("Zyt/Forfac", saved);
  CalcState& st = State();
  if (st.iComp < 1 || st.iComp > kMaxComp)
    Stop("Forfac: component number not in range");
  const AtomData& at = st.comp();
  const auto& cf = at.coef;
  if (cf[0] == 0.0f) {
    // Without coefficients the amplitude would be interpolated from table
    // values typed in by the user, which a library cannot ask for.
    std::string_view name = st.Elem[static_cast<std::size_t>(st.iComp - 1)].view();
    WriteMessage("('\"Atom.zyt\" - unknown A,B,C for',' element <',A,'>.',/,"
                 "'You have to specify 2 close Table values s,fh(s),',/,"
                 "'which enable ZYT to interpolate fh(',G9.3,'):',/,/,"
                 "' Enter s1<s, fh(s1)_?_',21('_'),/,' Enter s2>s, fh(s2)_?_',21('_'))",
                 {name, s});
    WriteMessageAt(7, "(/,'This request is not supported in the current version of Zyt.')", {});
    ierr = kErrNoFormFactor;
    return 0.0f;
  }
  double s2 = static_cast<double>(s) * s;
  double f = cf[8];
  for (int k = 0; k < 4; ++k) {
    double x = cf[static_cast<std::size_t>(2 * k + 1)] * s2;
    // exp(-50) is below 2e-22: the term cannot matter.
    if (x < 50.0)
      f += cf[static_cast<std::size_t>(2 * k)] * std::exp(-x);
  }
  return static_cast<float>(f + at.df1);
}

}  // namespace zyt
