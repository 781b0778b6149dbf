// Names as people type them: which code a name means, and the alias table.
#include "names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zytcli {
namespace {

TEST(Names, AliasTableLines) {
  const std::vector<Alias> a = ParseAliases(
      "; a comment\n"
      "silicon   Si\n"
      "  fused   quartz   FusedSilica  ; words, blanks and a comment\n"
      "lonely\n"
      "\n"
      "too long  ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
      "crlf Ge\r\n");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].name, "silicon");
  EXPECT_EQ(a[0].code, "Si");
  EXPECT_EQ(a[1].name, "fused quartz");
  EXPECT_EQ(a[1].code, "FusedSilica");
  EXPECT_EQ(a[2].name, "crlf");
  EXPECT_EQ(a[2].code, "Ge");
}

TEST(Names, MeantCode) {
  const std::vector<std::string> codes = {"Si", "Kapton", "FusedSilica", "SiC-4H", "Co", "Ab", "AB", "Xe", "Xe"};
  const std::vector<Alias> aliases = {{"silicon", "Si"}, {"fused quartz", "FusedSilica"}, {"twice", "Si"},
                                      {"twice", "Co"},   {"Si2", "Co"},                   {"silica glass", "FusedSilica"}};
  const std::pair<const char*, const char*> cases[] = {
      {"kapton", "Kapton"},          // case alone
      {"KAPTON", "Kapton"},
      {"fused silica", "FusedSilica"},  // and blanks
      {"sic 4h", "SiC-4H"},          // and dashes
      {"xe", "Xe"},                  // one code listed twice (coord and atom)
      {"SILICON", "Si"},             // an alias, ignoring case
      {"Fused-Quartz", "FusedSilica"},
      {"silica_glass", "FusedSilica"},
      {"ab", nullptr},               // two codes but for case: none chosen
      {"twice", nullptr},            // an alias of two codes
      {"unobtainium", nullptr},
      {"", nullptr},
  };
  for (const auto& [typed, want] : cases) {
    const auto got = MeantCode(typed, codes, aliases);
    if (want)
      EXPECT_EQ(got.value_or("(none)"), want) << typed;
    else
      EXPECT_FALSE(got) << typed << " -> " << *got;
  }
  EXPECT_EQ(NameNote("kapton", "Kapton"), "kapton \xE2\x86\x92 Kapton");
  EXPECT_EQ(NamesOf("FusedSilica", aliases), (std::vector<std::string>{"fused quartz", "silica glass"}));
}

}  // namespace
}  // namespace zytcli
