/*
 * Finds the Bragg angle from the reflection's reciprocal vector: its length gives d, and wave/(2d)
 * is the sine of the angle.
 */
#include "calc/bragan.h"

#include <cmath>

#include "calc/lattice.h"
#include "serve/message.h"
#include "serve/strings.h"

namespace zyt {

namespace {

void WarnNoReflex(const int* h, int n, float x) {
  MessageLines& msg = Messages();
  for (int i = 1; i <= 5; ++i)
    msg(i).clear();
  msg(1) = "W A R N I N G :";
  Text<kMsgWidth>& line3 = msg(3);
  line3 = "Reflex (";
  int last = 8;
  Pakint(h, n, line3.span().subspan(8), last);
  last += 8;  // Pakint counts from the start of its span
  const std::string_view tail = ") does not exist for this wavelength:";
  CopyText(line3.span().subspan(static_cast<std::size_t>(last)), tail);
  FormatWrite(msg(4).span(), "('wave/2d=',F10.6,' > 1.')", {x});
}

}  // namespace

float Bragan(float wave, const int* h, int n, int iwarn, float& d) {
  static bool saved = false;
  RoutineScope scope("Bragan", saved);
  const float length = VectorLength(h, n);
  d = 1.0f / length;
  const float x = wave * (1.0f / (2.0f * d));
  float qb;
  // Rounding can lift a back-reflection's sine just above 1, where asin gives NaN, so 0.9999 to
  // 1.00001 counts as 90 degrees. Beyond that the 0 returned makes Reflections fail.
  if (x > 1.00001f) {
    if (iwarn == 1)
      WarnNoReflex(h, n, x);
    qb = 0;
  } else if (x >= 0.9999f) {
    qb = 90;
  } else {
    // pi/4 times 1/45 is pi/180, so x = 0.5 gives 30.
    const double degree = std::atan(1.0) * 0.022222223;
    qb = static_cast<float>(std::asin(static_cast<double>(x)) / degree);
  }
  return qb;
}

}  // namespace zyt
