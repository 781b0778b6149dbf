// What the readers of coord.zyt and wave.zyt share besides the directory and
// the line reader (core/db_path.h): their messages and number conversions.
#pragma once
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/db_path.h"
#include "serve/format.h"

namespace zyt {

// Writes a message naming a database path into the message lines from line
// 1. A path as long as DbPath does not fit into a message line with its
// quotes; its line is cut at the line's end and the lines behind it are
// written all the same.
void WriteDbMessage(std::string_view tmpl, std::span<const FmtArg> args);
inline void WriteDbMessage(std::string_view tmpl, std::initializer_list<FmtArg> args) {
  WriteDbMessage(tmpl, std::span<const FmtArg>(args.begin(), args.size()));
}

// Truncation of a real read from a file toward zero, clamped to the integer
// range, so a damaged number cannot make the conversion undefined.
int TruncToInt(double v);

}  // namespace zyt
