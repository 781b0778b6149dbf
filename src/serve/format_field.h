// The text of one output field: an integer under I, a real under F, E or G,
// right-aligned in w characters, asterisks when it does not fit.
#pragma once

namespace zyt::fmt {

void FieldI(char* f, int w, int m, long long v);  // m: minimum digits, -1 none
void FieldF(char* f, int w, int d, double v);
void FieldE(char* f, int w, int d, double v);
void FieldG(char* f, int w, int d, double v);

}  // namespace zyt::fmt
