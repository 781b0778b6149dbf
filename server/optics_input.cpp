/*
 * Turns the parsed JSON bodies of mirror and filter requests into the typed requests the
 * calculation side takes. Each conversion refuses unknown keys first, then reads field by field,
 * and the first problem ends it with BadRequest, so a caller gets a whole request or none. Layer
 * lists get the same treatment entry by entry, with the entry's index in most messages. The mirror
 * conversion hands its radiation and angle fields on as one set to be judged together, while the
 * filter conversion copies energy and range as given.
 */
#include "optics_input.h"

#include <initializer_list>

#include "http_input.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

using nlohmann::json;
using namespace json_input;

constexpr std::size_t kMaxStackLayers = 100;  // per list; periods repeat them

// The body must already be an object, because key() on an iterator of anything else throws the
// JSON library's own exception. The prefix carries its own separator and is empty at the top
// level. A key of 150 bytes is echoed as its first 100 followed by an ellipsis, which bounds the
// message.
void OnlyFields(const json& body, std::initializer_list<const char*> known, const std::string& where) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    bool ok = false;
    for (const char* k : known)
      ok = ok || it.key() == k;
    if (!ok)
      throw BadRequest(where + "unknown field '" + it.key().substr(0, 100) + (it.key().size() > 100 ? "...'" : "'"));
  }
}

const json& Object(const json& v, const std::string& what) {
  if (!v.is_object())
    throw BadRequest(what + ": expected an object, got " + v.type_name());
  return v;
}

// An absent field stays distinct from a given 0; callers for which the two mean the same add
// value_or(0).
std::optional<double> OptionalNumber(const json& body, const char* name) {
  const json* f = Field(body, name);
  return f ? std::optional<double>(Number(*f, name)) : std::nullopt;
}

MaterialChoice Material(const json& body, const char* code_name) {
  MaterialChoice m;
  const json* code = Field(body, code_name);
  if (!code)
    throw BadRequest(std::string(code_name) + ": missing");
  m.code = Text(*code, code_name, kCodeLen);
  m.rho = OptionalNumber(body, "rho").value_or(0);
  return m;
}

std::vector<MirrorLayer> Layers(const json& body, const char* name) {
  std::vector<MirrorLayer> out;
  const json* f = Field(body, name);
  if (!f)
    return out;
  for (const json& l : Array(*f, name, kMaxStackLayers)) {
    // The entry is appended only at the end of the loop body, so the size so far is its zero-based
    // index: the third layer is reported as layers[2].
    const std::string where = std::string(name) + "[" + std::to_string(out.size()) + "]";
    // Has to come before OnlyFields, which can read keys from an object only.
    Object(l, where);
    OnlyFields(l, {"code", "thickness", "roughness", "rho"}, where + ": ");
    MirrorLayer layer;
    layer.material = Material(l, "code");
    const json* t = Field(l, "thickness");
    if (!t)
      throw BadRequest(where + ": thickness missing");
    layer.thickness = Number(*t, "thickness");
    layer.roughness = OptionalNumber(l, "roughness").value_or(0);
    out.push_back(layer);
  }
  return out;
}

}  // namespace

MirrorRequest MirrorRequestFromJson(const json& body) {
  OnlyFields(body,
             {"code", "rho", "roughness", "layers", "period", "periods", "energy", "wave", "line", "angle", "from",
              "to", "angle_from", "angle_to", "points", "unit"},
             "");
  MirrorRequest r;
  r.substrate = Material(body, "code");
  r.substrate_roughness = OptionalNumber(body, "roughness").value_or(0);
  r.layers = Layers(body, "layers");
  r.period = Layers(body, "period");
  if (const json* p = Field(body, "periods"))
    r.periods = IntegerIn(*p, "periods", 1, 100000);
  if (const json* u = Field(body, "unit")) {
    const std::string unit = Text(*u, "unit", 8);
    if (unit != "mrad" && unit != "deg")
      throw BadRequest("unit: 'mrad' or 'deg'");
    // Only the two accepted spellings get this far, so whatever is not deg is mrad. Without the
    // field the request keeps its default unit.
    r.unit = unit == "deg" ? AngleUnit::kDeg : AngleUnit::kMrad;
  }
  // The values stay optional so that ApplyMirrorRadiation can tell which ones the client gave.
  MirrorRadiation given;
  if (const json* line = Field(body, "line"))
    given.line = Text(*line, "line", kLineLen);
  given.wave = OptionalNumber(body, "wave");
  given.energy = OptionalNumber(body, "energy");
  given.angle = OptionalNumber(body, "angle");
  given.from = OptionalNumber(body, "from");
  given.to = OptionalNumber(body, "to");
  given.angle_from = OptionalNumber(body, "angle_from");
  given.angle_to = OptionalNumber(body, "angle_to");
  try {
    // The callback returns each field name unchanged, so messages name fields as the JSON body
    // spells them.
    ApplyMirrorRadiation(r, given, [](std::string_view field) { return std::string(field); });
  } catch (const OpticsInputError& e) {
    // Rethrown as BadRequest, so callers have one exception type to handle for bad input.
    throw BadRequest(e.what());
  }
  if (const json* p = Field(body, "points"))
    r.points = IntegerIn(*p, "points", 1, 1000000);
  return r;
}

FilterRequest FilterRequestFromJson(const json& body) {
  OnlyFields(body, {"filters", "energy", "from", "to", "points"}, "");
  FilterRequest r;
  const json* f = Field(body, "filters");
  if (!f)
    throw BadRequest("filters: missing");
  for (const json& l : Array(*f, "filters", kMaxStackLayers)) {
    const std::string where = "filters[" + std::to_string(r.filters.size()) + "]";
    Object(l, where);
    OnlyFields(l, {"code", "thickness_um", "rho"}, where + ": ");
    FilterLayer layer;
    layer.material = Material(l, "code");
    const json* t = Field(l, "thickness_um");
    if (!t)
      throw BadRequest(where + ": thickness_um missing");
    layer.thickness_um = Number(*t, "thickness_um");
    r.filters.push_back(layer);
  }
  r.energy = OptionalNumber(body, "energy");
  r.from = OptionalNumber(body, "from");
  r.to = OptionalNumber(body, "to");
  if (const json* p = Field(body, "points"))
    r.points = IntegerIn(*p, "points", 1, 1000000);
  return r;
}

}  // namespace zytcli
