/*
 * Keeps one in-memory screen record that the setters change; nothing here draws.
 */
#include "serve/screen.h"

namespace zyt {

ScreenState& Screen() {
  static ScreenState s;
  return s;
}

void Colorset() {
  static constexpr std::array<int, 5> defaults{48, 63, 31, 31, 79};
  auto& colors = Screen().colors;
  // Zero marks a colour as unset, so values chosen earlier survive and a repeated call changes
  // nothing.
  for (std::size_t i = 0; i < colors.size(); ++i)
    if (colors[i] == 0)
      colors[i] = defaults[i];
}

void Clw32(int col, int row, int width, int height, int attr) {
  auto& s = Screen();
  // An empty window is ignored and the previous one stays.
  if (width == 0 || height == 0)
    return;
  s.window_col = col;
  s.window_row = row;
  s.window_width = width;
  s.window_height = height;
  s.window_attr = attr;
}

void Curhid(int mode) { Screen().cursor_hidden = (mode == 1); }

void Loccur(int col, int row) {
  Screen().cursor_col = col;
  Screen().cursor_row = row;
}

}  // namespace zyt
