// Chemical formulas such as Al2O3 or Ca(OH)2: element tokens with counts and
// one level of groups with a multiplier.
#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
#include "db/db.h"
#include "serve/message.h"

namespace zyt {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAllowed(char c) { return IsUpper(c) || IsLower(c) || IsDigit(c) || std::strchr("+- ()", c) != nullptr; }

}  // namespace

// One left-to-right pass over the compacted text; names and counts need room for max entries.
// After a syntax error n keeps the number of elements read so far, and their counts may still be
// negative.
void ChiParse(std::span<char> formula, int max, int& n, char* names, int width, int* counts, int& error) {
  auto& line1 = Messages()(1);
  error = kOk;
  n = 0;
  // A negative limit would otherwise end up in n through the overflow branch below.
  max = std::max(max, 0);
  int len = Lengh32(std::string_view(formula.data(), formula.size()));
  if (len == 0) {
    line1 = "No material formula specified!";
    error = kMissingFormula;
    return;
  }
  for (int i = 0; i < len; ++i) {
    char& c = formula[static_cast<std::size_t>(i)];
    if (c == '^' || c == '_' || c == '\t')
      c = ' ';
    if (!IsAllowed(c)) {
      line1 = "Illegal character(s) in material formula";
      error = kErrFormula;
      return;
    }
  }
  // Blanks go before parsing, so digits they separated join: "Al2 3" becomes Al23, count 23. kept
  // never passes i, so no character is overwritten before it is copied.
  int kept = 0;
  for (int i = 0; i < len; ++i)
    if (formula[static_cast<std::size_t>(i)] != ' ')
      formula[static_cast<std::size_t>(kept++)] = formula[static_cast<std::size_t>(i)];
  for (int i = kept; i < len; ++i)
    formula[static_cast<std::size_t>(i)] = ' ';
  len = kept;
  if (len == 0) {
    // Only separators: as empty as a blank formula.
    line1 = "No material formula specified!";
    error = kMissingFormula;
    return;
  }

  auto at = [&](int j) { return formula[static_cast<std::size_t>(j)]; };
  auto syntax = [&] {
    line1 = "Syntax error in material formula";
    error = kErrFormula;
  };
  // One or two digits at j; -1 for more.
  auto number = [&](int& j) {
    // j moves past the whole run even when it is too long, and leading zeros count as digits, so
    // 012 gives -1. No digits at all give 0.
    int start = j;
    while (j < len && IsDigit(at(j)))
      ++j;
    if (j - start > 2)
      return -1;
    int v = 0;
    for (int k = start; k < j; ++k)
      v = v * 10 + (at(k) - '0');
    return v;
  };
  auto w = static_cast<std::size_t>(width > 0 ? width : 0);

  // Counts inside an open group are held negative until its ")" comes.
  int group = -1;  // index of the group's first component, -1 outside
  int j = 0;
  while (j < len) {
    char ch = at(j);
    if (ch == '(') {
      if (group >= 0) {
        line1 = "Enclosed loops not allowed in material formula";
        error = kErrFormula;
        return;
      }
      group = n;
      ++j;
    } else if (ch == ')') {
      if (group < 0)
        return syntax();
      int first = group;
      group = -1;
      ++j;
      int mult = 1;
      if (j < len && IsDigit(at(j))) {
        mult = number(j);
        if (mult < 0)
          return syntax();
      } else if (j < len && !IsUpper(at(j)) && at(j) != '(') {
        return syntax();
      }
      if (first == n)
        return syntax();
      // Turns the held counts positive: Ca(OH)2 has 1, -1, -1 before this and 1, 2, 2 after. A
      // multiplier of 0 leaves zeros for the final check to reject.
      for (int k = first; k < n; ++k)
        counts[k] = -counts[k] * mult;
    } else if (IsUpper(ch)) {
      if (n + 1 > max) {
        WriteMessage("('Too many components in material formula [max=',I3,']')", {max});
        error = kErrFormula;
        n = max;
        return;
      }
      char* name = names + static_cast<std::size_t>(n) * w;
      std::memset(name, ' ', w);
      if (w > 0)
        name[0] = ch;
      counts[n] = group >= 0 ? -1 : 1;
      ++n;
      ++j;
      if (j < len && IsLower(at(j))) {
        if (w > 1)
          name[1] = at(j);
        ++j;
        // A sign is taken only after a lower-case letter and belongs to the name: Fe+2 is the
        // element Fe+ with count 2, while O- is a syntax error.
        if (j < len && (at(j) == '+' || at(j) == '-')) {
          if (w > 2)
            name[2] = at(j);
          ++j;
        }
      }
    } else if (IsDigit(ch)) {
      if (n == 0)
        return syntax();
      int v = number(j);
      if (v < 0)
        return syntax();
      counts[n - 1] = group >= 0 ? -v : v;
    } else {
      return syntax();
    }
  }
  if (group >= 0)
    return syntax();
  // Besides explicit zeros such as Al0, this catches a number right after an opening parenthesis:
  // in Al(2O) the 2 sets the count of Al to -2, and the closing parenthesis flips only O.
  for (int k = 0; k < n; ++k)
    if (counts[k] < 1)
      return syntax();
}

}  // namespace zyt
