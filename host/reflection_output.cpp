/*
 * Writes a ReflectionList as a text table, JSON or CSV. The three writers take the dynamical
 * values from the same helpers, which give nothing for a forbidden reflection, and scale them from
 * radians to microradians and from Angstrom to micrometres. A missing value becomes "-" in text,
 * null in JSON and an empty CSV field. Only the JSON carries list.error or a failed material, so
 * callers of the other two must look at those themselves.
 */
#include "reflection_output.h"

#include <cmath>

#include "report.h"
#include "zyt.h"

namespace zytcli {

namespace {

// The entry of the largest |xrh|, which the outputs mark.
std::size_t Strongest(const ReflectionList& list) {
  // An empty list also gives 0, so the result may be compared with an index but not used as one
  // unchecked. Of equal strengths the first entry wins.
  std::size_t best = 0;
  for (std::size_t i = 1; i < list.reflections.size(); ++i)
    if (list.reflections[i].out.xrh > list.reflections[best].out.xrh)
      best = i;
  return best;
}

// Empty when the dynamical values could not be derived or the reflection is forbidden. The value
// is in radians; callers multiply by 1e6, so 2.5e-5 is shown as 25 urad.
std::optional<double> Width(const ListedReflection& r) {
  return r.dyn && !r.forbidden ? r.dyn->sigma.darwin_width : std::nullopt;
}
std::optional<double> Resolution(const ListedReflection& r) {
  return r.dyn && !r.forbidden ? r.dyn->sigma.resolution : std::nullopt;
}
// The value is in Angstrom; the callers' factor 1e-4 turns 15000 into 1.5 um.
std::optional<double> Extinction(const ListedReflection& r) {
  return r.dyn && !r.forbidden ? r.dyn->sigma.extinction_length : std::nullopt;
}

// JSON has no NaN or infinity, so such values become null, like missing ones.
nlohmann::json Opt(const std::optional<double>& v, double scale = 1) {
  return v && std::isfinite(*v) ? nlohmann::json(*v * scale) : nlohmann::json(nullptr);
}

// `fmt` must take one double. The result is text, so a column can hold either a number or "-" at
// the same width.
std::string Cell(const std::optional<double>& v, const char* fmt, double scale = 1) {
  return v && std::isfinite(*v) ? Fmt(fmt, *v * scale) : std::string("-");
}

}  // namespace

std::string ReflectionsText(const ReflectionList& list) {
  const ZytCall& c = list.material.call;
  std::string out = Fmt("Reflections of %s at %.9g keV (%.9g Angstrom), d >= %.6g Angstrom: %zu entries\n",
                        GetText(c.code).c_str(), list.material.energy, list.wave, list.min_d,
                        list.reflections.size());
  out += "  hkl            count  d (A)      theta (deg)  |xrh|        |xih|        "
         "Darwin w. sigma (urad)  dE/E        ext. length (um)\n";
  const std::size_t strongest = Strongest(list);
  for (std::size_t i = 0; i < list.reflections.size(); ++i) {
    const ListedReflection& r = list.reflections[i];
    // The row ends open here: the branches below finish it and add the newline.
    out += Fmt("%c %-14s %5d  %-9.6f  %-11.6f  %-11.4e  %-11.4e  ", i == strongest ? '*' : ' ',
               HklText(r.hkl, c.symmetry, " ").c_str(), r.count, r.d, r.bragg_angle, double(r.out.xrh),
               double(r.out.xid));
    // One word replaces the three dynamical columns.
    if (r.forbidden)
      out += "forbidden\n";
    else
      out += Fmt("%-22s  %-10s  %s\n", Cell(Width(r), "%.5g", 1e6).c_str(), Cell(Resolution(r), "%.3e").c_str(),
                 Cell(Extinction(r), "%.5g", 1e-4).c_str());
  }
  out += "* the strongest (largest |xrh|); Darwin width, dE/E and extinction length (Lambda0/pi) are the\n"
         "  symmetric Bragg case, sigma polarisation\n";
  return out;
}

nlohmann::json ReflectionsJson(const ReflectionList& list) {
  using nlohmann::json;
  const ZytCall& c = list.material.call;
  // A material the library refused is reported in the form of a single calculation, without the
  // list's own keys.
  if (!list.material.MaterialOk())
    return ResultJson(list.material);
  json j = {{"version", ZYT_VERSION_STRING}};
  j["code"] = GetText(c.code);
  j["energy"] = list.material.energy;
  j["wavelength"] = list.wave;
  j["warnings"] = list.material.warnings;
  j["messages"] = list.material.messages;
  // The material itself succeeded here, so a refusal of the list has no library code and is given
  // as 1.
  j["ierr"] = list.error.empty() ? 0 : 1;
  j["error"] = list.error.empty() ? json(nullptr) : json(list.error);
  j["min_d_spacing"] = list.min_d;
  // The inverse of d = 1/(2s): a limit of d = 1 gives 0.5. min_d is still 0 when the list was
  // refused before the limit was settled, as for an amorphous material, and then this is null.
  j["max_sin_theta_over_lambda"] = list.min_d > 0 ? json(1 / (2 * list.min_d)) : json(nullptr);
  // Starting from an array makes an empty list come out as [] and not as null.
  json rows = json::array();
  const std::size_t strongest = Strongest(list);
  for (std::size_t i = 0; i < list.reflections.size(); ++i) {
    const ListedReflection& r = list.reflections[i];
    rows.push_back({{"hkl", {r.hkl.h, r.hkl.k, r.hkl.l}},
                    {"hkl_text", HklText(r.hkl, c.symmetry, " ")},
                    {"count", r.count},
                    {"d_spacing", r.d},
                    {"bragg_angle", r.bragg_angle},
                    {"xrh_mod", FloatJson(r.out.xrh)},
                    {"xid_mod", FloatJson(r.out.xid)},
                    {"xiq_mod", FloatJson(r.out.xiq)},
                    {"forbidden", r.forbidden},
                    {"strongest", i == strongest},
                    {"darwin_width_urad", Opt(Width(r), 1e6)},
                    {"resolution_dE_over_E", Opt(Resolution(r))},
                    {"extinction_length_um", Opt(Extinction(r), 1e-4)}});
  }
  j["reflections"] = rows;
  return j;
}

std::string ReflectionsCsv(const ReflectionList& list) {
  std::string out =
      "h,k,l,count,d_spacing,bragg_angle,xrh_mod,xid_mod,xiq_mod,forbidden,darwin_width_urad,"
      "resolution_dE_over_E,extinction_length_um\n";
  // Missing values leave the field empty, so that a numeric column holds no text.
  auto cell = [](const std::optional<double>& v, double scale = 1) {
    return v && std::isfinite(*v) ? Fmt("%.10g", *v * scale) : std::string();
  };
  // The format ends with a comma after `forbidden`, so the last three cells need commas only
  // between them. A forbidden row ends in "1,,," and still has the 13 fields of the header.
  for (const ListedReflection& r : list.reflections)
    out += Fmt("%d,%d,%d,%d,%.10g,%.10g,%s,%s,%s,%d,", r.hkl.h, r.hkl.k, r.hkl.l, r.count, r.d, r.bragg_angle,
               FloatText(r.out.xrh).c_str(), FloatText(r.out.xid).c_str(), FloatText(r.out.xiq).c_str(),
               r.forbidden ? 1 : 0) +
           cell(Width(r), 1e6) + "," + cell(Resolution(r)) + "," + cell(Extinction(r), 1e-4) + "\n";
  return out;
}

}  // namespace zytcli
