// The request as every host fills it: reflections from texts and indices,
// and the refusals, whose texts the program, the server and Python show.
#include "request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zytcli {
namespace {

// Feeds reflection texts, material inputs and wave inputs to the functions that fill a request,
// and compares the results or the exact refusal texts. ParseHkl is tested alone. ApplyMaterial and
// ApplyWave write into one ZytCall, material first, and both report bad input by throwing an
// InputError, whose field names the input at fault in the reflection tests.
struct HklCase {
  const char* text;
  Miller hkl;
};

TEST(Request, ReflectionTexts) {
  // A fourth index means H,K,I,L: the third must equal -(H+K) and is then dropped, so 1,-1,0,2
  // gives 1 -1 2. Digits without separators are read one per index, so 0003 gives 0 0 3.
  const HklCase cases[] = {
      {"4,0,0", {4, 0, 0}},   {"4 0 0", {4, 0, 0}}, {"  1  1  1 ", {1, 1, 1}}, {"400", {4, 0, 0}},
      {"0003", {0, 0, 3}},    {"0,0,0,3", {0, 0, 3}}, {"1,-1,0,2", {1, -1, 2}}, {"+2,-2,0", {2, -2, 0}},
      {"-1,-1,2,0", {-1, -1, 0}},
  };
  for (const auto& c : cases) {
    const Miller m = ParseHkl(c.text);
    EXPECT_EQ(m.h, c.hkl.h) << c.text;
    EXPECT_EQ(m.k, c.hkl.k) << c.text;
    EXPECT_EQ(m.l, c.hkl.l) << c.text;
  }
}

TEST(Request, RefusedReflectionTexts) {
  // In 1120 the third index is 2 where -(1+1) = -2 is needed, and unseparated digits leave no room
  // for the sign. Runs of blanks count as one separator, but two commas enclose an empty index,
  // which is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"1120", "hkl '1120': the third of four indices must be -(h+k)"},
      {"40", "hkl '40': give H,K,L (or H,K,I,L for hexagonal)"},
      {"40000", "hkl '40000': give H,K,L (or H,K,I,L for hexagonal)"},
      {"4,x,0", "hkl: not an integer: 'x'"},
      {"4,,0", "hkl: not an integer: ''"},
      {"1,1,1,2", "hkl '1,1,1,2': the third of four indices must be -(h+k)"},
  };
  for (const auto& [text, why] : cases) {
    try {
      ParseHkl(text);
      // Without this line a text that is wrongly accepted would pass unnoticed, since the checks
      // sit in the handler.
      ADD_FAILURE() << text << " was taken";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), why);
      EXPECT_EQ(e.field, "hkl");
    }
  }
}

TEST(Request, DefaultsAreSiliconFourHundredAtCopperKAlpha) {
  ZytCall c;
  ApplyMaterial(MaterialInputs{}, c);
  ApplyWave(WaveInputs{}, c);
  EXPECT_EQ(GetText(c.code), "Si");
  EXPECT_EQ(GetText(c.line), "Cu-Ka1");
  ASSERT_EQ(c.hkl.size(), 1u);
  EXPECT_EQ(c.hkl[0].h, 4);
  // A code alone asks for the zero order only.
  MaterialInputs ge;
  ge.code = "Ge";
  // The call still holds 4 0 0 from the defaults, so this also shows that ApplyMaterial clears
  // earlier reflections.
  ApplyMaterial(ge, c);
  EXPECT_TRUE(c.hkl.empty());
}

// The material is applied first, so its refusal hides one from the wave. Empty text means that
// both were taken.
std::string Refusal(const MaterialInputs& m, const WaveInputs& w = {}) {
  try {
    ZytCall c;
    ApplyMaterial(m, c);
    ApplyWave(w, c);
  } catch (const InputError& e) {
    return e.what();
  }
  return {};
}

TEST(Request, RefusedInputs) {
  MaterialInputs longcode;
  // This code has 21 characters, one over the limit, just as the 11 occupancies below are one over
  // theirs.
  longcode.code = "ABCDEFGHIJKLMNOPQRSTU";
  EXPECT_EQ(Refusal(longcode), "code 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters");
  MaterialInputs rho;
  rho.rho = -1;
  EXPECT_EQ(Refusal(rho), "rho: must be 0 or more");
  MaterialInputs lattice;
  lattice.lattice[2] = -5;
  EXPECT_EQ(Refusal(lattice), "lattice: values must not be negative");
  MaterialInputs comps;
  comps.occup.assign(11, 1.0);
  EXPECT_EQ(Refusal(comps), "at most 10 components");
  MaterialInputs elem;
  elem.elem = {"Si", "Xxxxx"};
  EXPECT_EQ(Refusal(elem), "elem 'Xxxxx' is longer than 4 characters");
  EXPECT_EQ(Refusal({}, WaveInputs{std::string("   "), {}, {}}), "line: empty name");
  EXPECT_EQ(Refusal({}, WaveInputs{{}, {}, 0.05}), "energy: the energy 0.05 keV lies below 0.1 keV, beyond the atom data");
  EXPECT_EQ(Refusal({}, WaveInputs{{}, 1e-300, {}}), "the wavelength must be a positive number");
}

}  // namespace
}  // namespace zytcli
