/*
 * Checks the JSON bodies for diffraction curves and reflection lists and builds the request
 * structs from them. Both readers work on a copy of the body: they take out the fields of their
 * own, then hand the rest to CalcRequestFromJson, which refuses names it does not know. A field
 * that is read here but not erased would therefore make the request fail.
 */
#include "curve_input.h"

#include <cmath>
#include <string>

#include "http_input.h"

namespace zytcli {

namespace {

using nlohmann::json;
using namespace json_input;

// A field of the choices `parse` accepts, removed from the body so that
// the rest goes through the calculation's own reader.
template <typename T, typename Parse>
std::optional<T> Choice(json& body, const char* name, Parse parse, const char* choices) {
  const json* v = Field(body, name);
  std::optional<T> out;
  if (v) {
    out = parse(Text(*v, name, 20));
    if (!out)
      throw BadRequest(std::string(name) + ": give " + choices);
  }
  // A null field is erased too, so it counts as not given.
  body.erase(name);
  return out;
}

std::optional<double> TakeNumber(json& body, const char* name) {
  const json* v = Field(body, name);
  std::optional<double> out;
  if (v)
    out = Number(*v, name);
  body.erase(name);
  return out;
}

}  // namespace

ApiCurveRequest CurveRequestFromJson(const nlohmann::json& in) {
  if (!in.is_object())
    throw BadRequest("the body must be a JSON object");
  json body = in;
  ApiCurveRequest r;
  CurveInputs& c = r.curve;
  // An empty result leaves the default of CurveInputs in place.
  if (auto g = Choice<Geometry>(body, "geometry", GeometryFromName, "bragg or laue"))
    c.geometry = *g;
  if (auto p = Choice<BeamPolarisation>(body, "polarisation", PolarisationFromName, "sigma, pi or unpolarised"))
    c.scan.polarisation = *p;
  if (auto a = Choice<ScanAxis>(body, "scan", ScanAxisFromName, "angle or energy"))
    c.scan.axis = *a;
  if (auto d = Choice<Dispersion>(body, "dispersion", DispersionFromName, "auto, first-order or exact"))
    c.scan.dispersion = *d;
  c.thickness_um = TakeNumber(body, "thickness_um");
  if (c.thickness_um && !(*c.thickness_um > 0))
    throw BadRequest("thickness_um: must be positive");
  c.scan.from = TakeNumber(body, "from");
  c.scan.to = TakeNumber(body, "to");
  // One end alone is refused; with neither, both stay empty. The comparison after this relies on
  // it when it reads *c.scan.to.
  if (c.scan.from.has_value() != c.scan.to.has_value())
    throw BadRequest("from and to go together");
  if (c.scan.from && !(*c.scan.from < *c.scan.to))
    throw BadRequest("from: must be smaller than to");
  if (const json* p = Field(body, "points"))
    c.scan.points = IntegerIn(*p, "points", 2, kMaxApiCurvePoints);
  body.erase("points");
  if (c.geometry == Geometry::laue && !c.thickness_um)
    throw BadRequest("thickness_um: a Laue-case curve needs the thickness of the plate");
  // One reflection may come as "h,k,l" or [h, k, l] as well as in a list.
  if (auto it = body.find("hkl"); it != body.end())
    if (it->is_string() || (it->is_array() && !it->empty() && (*it)[0].is_number()))
      *it = json::array({*it});
  // hkl is a list by now: [1, 1, 1] has become [[1, 1, 1]], and would otherwise be read as three
  // malformed reflections.
  r.call = CalcRequestFromJson(body);
  r.host = HostInputsFromJson(body);
  c.asym = r.host.asym;
  // Checked on the parsed call, so a missing hkl (0 entries) is refused like a list of two.
  if (r.call.hkl.size() != 1)
    throw BadRequest("hkl: a curve takes exactly one reflection");
  return r;
}

ApiReflectionsRequest ReflectionsRequestFromJson(const nlohmann::json& in) {
  if (!in.is_object())
    throw BadRequest("the body must be a JSON object");
  json body = in;
  ApiReflectionsRequest r;
  // A null hkl passes here and is read as no reflections further on.
  if (Field(body, "hkl"))
    throw BadRequest("hkl: the list takes every reflection; limit it by max_sin_theta_over_lambda or min_d_spacing");
  r.limits.max_stol = TakeNumber(body, "max_sin_theta_over_lambda");
  r.limits.min_d = TakeNumber(body, "min_d_spacing");
  if (auto o = Choice<ReflexOrder>(body, "sort", ReflexOrderFromName, "d, angle or strength"))
    r.limits.order = *o;
  if (const json* a = Field(body, "allowed_only")) {
    if (!a->is_boolean())
      throw BadRequest("allowed_only: expected true or false");
    r.limits.allowed_only = a->get<bool>();
  }
  body.erase("allowed_only");
  // A body without a code, or with a null one, lists the reflections of Si.
  if (!Field(body, "code"))
    body["code"] = "Si";
  r.call = CalcRequestFromJson(body);
  r.host = HostInputsFromJson(body);
  return r;
}

}  // namespace zytcli
