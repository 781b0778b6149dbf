// The one calculation state record of the library.
#include "core/state.h"

namespace zyt {

CalcState& State() {
  static CalcState state;
  return state;
}

}  // namespace zyt
