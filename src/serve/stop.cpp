/*
 * Throws the text inside a StopRequest, so destructors run while it unwinds.
 */
#include "serve/stop.h"

namespace zyt {

void Stop(std::string_view text) {
  StopRequest req;
  req.text.assign(text);
  throw req;
}

}  // namespace zyt
