// The name sort of the lister.
#include <gtest/gtest.h>

#include <string>

#include "list/bas_list.h"
#include "serve/stop.h"

namespace {

std::string Sorted(std::string names, int len) {
  zyt::Sort_Codes(names.data(), len, static_cast<int>(names.size()) / len);
  return names;
}

TEST(SortCodes, CaseBlindAndStable) {
  struct Case {
    const char* in;
    int len;
    const char* out;
  } cases[] = {
      {"fe  FE  Ab  ab  b   ", 4, "Ab  ab  b   fe  FE  "},
      {"FE  fe  ", 4, "FE  fe  "},
      {"b a ", 2, "a b "},
      // A blank name sorts first; blanks are below every letter.
      {"Si      a   Fe  ", 4, "    a   Fe  Si  "},
      {"Zb", 2, "Zb"},
      // Cyrillic letters of code page 866 compare by their capitals.
      {"\xa0" "b\x80" "a", 2, "\x80" "a\xa0" "b"},
      // Digits and punctuation sort by their codes.
      {"a1a_a0", 2, "a0a1a_"},
      {"SiO2Si  ", 4, "Si  SiO2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Sorted(c.in, c.len), c.out);
  }
}

TEST(SortCodes, ElementOver32Stops) {
  for (int n : {0, 1, 3}) {
    std::string names(static_cast<std::size_t>(n * 33), 'a');
    try {
      zyt::Sort_Codes(names.data(), 33, n);
      ADD_FAILURE() << "no stop for " << n;
    } catch (const zyt::StopRequest& stop) {
      EXPECT_EQ(stop.text.trimmed(), "Sort_Codes: long name");
    }
  }
  std::string names = std::string(32, 'b') + std::string(32, 'a');
  EXPECT_EQ(Sorted(names, 32), std::string(32, 'a') + std::string(32, 'b'));
}

}  // namespace
