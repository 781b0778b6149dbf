// The near-edge warning every host shows: which edge, from the tabulated
// edges beside the data, else from the atom data's own nearest edge.
#include "edges.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace zytcli {
namespace {

// The records hold no mass, photo or scatter, which ReadAttenuationTable insists on; the edge
// lookup needs just the symbol and its edges.
constexpr const char* kTable = R"({"format":"zyt-attenuation 1","elements":[
 {"symbol":"Ga","z":31,"edges":{"K":10.367,"L1":1.2977}},
 {"symbol":"As","z":33,"edges":{"K":11.867,"L1":1.5265}},
 {"symbol":"Se","z":34,"edges":{"K":12.658,"L1":1.652}}]})";

// Builds a result by hand, so no library call is involved. The index i fills the element slots
// from 0 and ends as ncomp; ierr keeps its default, which has to count as success for a warning to
// appear.
ZytCall Computed(std::initializer_list<const char*> elems, float edge_e = 0, const char* edge_elem = "") {
  ZytCall c;
  int i = 0;
  for (const char* e : elems)
    PutElem(c, i++, e);
  c.ncomp = i;
  c.edge_e = edge_e;
  PutText(c.edge_elem, edge_elem);
  return c;
}

// The cases compare the whole sentence, so a change of wording or of the window in the host code
// has to be repeated here.
std::string Warning(const char* what) {
  return std::string("within 0.3 % of the ") + what + ": near-edge structure is not modelled";
}

TEST(NearEdge, NamesTheAtomDataNearestEdgeWithinTheWindow) {
  zyt_test::TempDir dir;
  dir.write("attenuation.json", kTable);
  const ZytCall se = Computed({"Se"}, 12.658f, "Se");
  const ZytCall gaas_as = Computed({"Ga", "As"}, 11.867f, "As");
  const ZytCall gaas_ga = Computed({"Ga", "As"}, 10.367f, "Ga");
  const ZytCall gaas_l = Computed({"Ga", "As"}, 1.5265f, "As");
  // The window is relative to the edge: for 12.658 keV it reaches about 0.038 keV to either side,
  // so factors 0.9971 and 1.0029 warn while 1.0031 does not.
  const struct {
    const ZytCall* call;
    double kev;
    const char* warning;  // null: none
  } cases[] = {
      {&se, 12.66, "Se K edge at 12.658 keV"},
      {&se, 12.658 * 0.9971, "Se K edge at 12.658 keV"},
      {&se, 12.658 * 1.0029, "Se K edge at 12.658 keV"},
      {&se, 12.658 * 1.0031, nullptr},
      {&se, 12.4, nullptr},
      {&gaas_as, 11.86, "As K edge at 11.867 keV"},
      {&gaas_ga, 10.37, "Ga K edge at 10.367 keV"},
      {&gaas_l, 1.53, "As L1 edge at 1.5265 keV"},
      {&gaas_ga, 8.048, nullptr},
  };
  for (const auto& k : cases) {
    const auto w = NearEdgeWarning(*k.call, k.kev, dir.dir());
    if (k.warning)
      EXPECT_EQ(w.value_or("none"), Warning(k.warning)) << k.kev;
    else
      EXPECT_FALSE(w) << k.kev << ": " << *w;
  }
  // Same energy as the first case, which warns; the nonzero ierr alone must silence it.
  ZytCall failed = se;
  failed.ierr = 3;
  EXPECT_FALSE(NearEdgeWarning(failed, 12.66, dir.dir()));
  // An edge the table does not list keeps its place in the warning, unnamed.
  const ZytCall odd = Computed({"Se"}, 9.5f, "Se");
  // 9.51 is about 0.1 % above 9.5, inside the window, but Se has just 12.658 and 1.652 in the
  // table, so no edge name can be matched.
  EXPECT_EQ(NearEdgeWarning(odd, 9.51, dir.dir()).value_or("none"), Warning("Se edge at 9.5 keV"));
}

TEST(NearEdge, WithoutATableTheAtomDataEdgeIsUsedUnnamed) {
  zyt_test::TempDir dir;
  const ZytCall se = Computed({"Se"}, 12.658f, "Se");
  EXPECT_EQ(NearEdgeWarning(se, 12.66, dir.dir()).value_or("none"), Warning("Se edge at 12.658 keV"));
  EXPECT_FALSE(NearEdgeWarning(se, 12.4, dir.dir()));
  // Empty, truncated, wrong root type, edges as an array, symbol and energy of the wrong type:
  // each must fall back to the atom data instead of throwing.
  for (const char* bad : {"", "{", "[]", R"({"elements":[{"symbol":"Se","edges":[12.658]}]})",
                          R"({"elements":[{"symbol":7,"edges":{"K":"x"}}]})"}) {
    dir.write("attenuation.json", bad);
    EXPECT_EQ(NearEdgeWarning(se, 12.66, dir.dir()).value_or("none"), Warning("Se edge at 12.658 keV")) << bad;
  }
  EXPECT_EQ(NearEdgeWarning(se, 12.66, "").value_or("none"), Warning("Se edge at 12.658 keV"));
}

TEST(NearEdge, AChangedTableIsReadAgain) {
  zyt_test::TempDir dir;
  dir.write("attenuation.json", kTable);
  EXPECT_EQ(ElementEdges(dir.dir(), "Se").size(), 2u);
  // Same path, new content within one process: a table cached by path alone would still give two
  // edges. Ga is gone from the new text, so the old records must be replaced, not merged.
  dir.write("attenuation.json", R"({"elements":[{"symbol":"Se","edges":{"K":12.658,"L1":1.652,"L2":1.4743}}]})");
  const auto edges = ElementEdges(dir.dir(), "Se");
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_TRUE(ElementEdges(dir.dir(), "Ga").empty());
}

}  // namespace
}  // namespace zytcli
