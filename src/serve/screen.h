// The text-screen model behind MESSAGE's screen mode. The libraries run in
// batch mode only, so just the colour set and the calls of a final message
// are reached; they change the in-memory model and nothing else.
#pragma once
#include <array>

namespace zyt {

struct ScreenState {
  std::array<int, 5> colors{};  // text box, input field, text box 2, help, message
  int window_col = 0, window_row = 0, window_width = 80, window_height = 25, window_attr = 7;
  int cursor_col = 0, cursor_row = 0;
  bool cursor_hidden = false;
};

ScreenState& Screen();

void Colorset();
void Clw32(int col, int row, int width, int height, int attr);
void Curhid(int mode);
void Loccur(int col, int row);

}  // namespace zyt
