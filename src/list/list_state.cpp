/*
 * Hands every caller the same lister record.
 */
#include "list/list_state.h"

namespace zyt {

ListState& Lister() {
  // Built on first call, then kept.
  static ListState state;
  return state;
}

}  // namespace zyt
