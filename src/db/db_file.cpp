#include "db/db_file.h"

#include <climits>
#include <cmath>

#include "serve/message.h"

namespace zyt {

void WriteDbMessage(std::string_view tmpl, std::span<const FmtArg> args) {
  // Written twice as wide first; a line the template never reached keeps
  // its NUL mark and is left alone in the message lines.
  constexpr int kWide = 2 * kMsgWidth;
  char wide[kMsgLines][kWide];
  for (auto& l : wide)
    l[0] = '\0';
  FormatWrite(&wide[0][0], kWide, kMsgLines, tmpl, args);
  auto& m = Messages();
  for (int i = 0; i < kMsgLines; ++i)
    if (wide[i][0] != '\0')
      m(i + 1) = std::string_view(wide[i], kMsgWidth);
}

int TruncToInt(double v) {
  if (std::isnan(v))
    return INT_MIN;
  if (v >= 2147483647.0)
    return INT_MAX;
  if (v <= -2147483648.0)
    return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace zyt
