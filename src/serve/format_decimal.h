// Decimal rounding of the formatter: a double rounded half away from zero to
// a number of significant digits or of places after the point. Where the
// compiler has 128-bit integers a fast exact path settles the common
// magnitudes; everything else, and every value on 32-bit targets, takes the
// exact path through the decimal expansion.
#pragma once
#include "serve/format_template.h"

namespace zyt::fmt {

// A rounded decimal: value = 0.D1D2...Dn * 10^exp (D1 nonzero unless zero).
struct Decimal {
  char dig[kMaxField + 8];
  int n = 0;
  int exp = 0;
  bool zero = true;
};

// Rounds |a| half away from zero to `keep` significant digits (by_sig) or
// to `keep` places after the point. Returns false when the result would need
// more than max_digits digits (the caller writes asterisks).
bool RoundDecimal(double a, bool by_sig, int keep, int max_digits, Decimal& out);

// The two paths of RoundDecimal, for a finite |a| > 0 and `out` cleared (n
// and exp 0, zero true). The fast one returns false where it cannot decide;
// the exact one where the result needs more than max_digits digits. Where
// both succeed they agree (the exponent of a zero result means nothing).
bool FastRound(double a, bool by_sig, int keep, Decimal& out);
bool ExactRound(double a, bool by_sig, int keep, int max_digits, Decimal& out);

}  // namespace zyt::fmt
