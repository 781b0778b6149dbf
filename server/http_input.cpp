/*
 * Turns the JSON bodies and query parameters of clients into checked requests, and reports what it
 * refuses as BadRequest. ParseBody makes an object out of the raw text; the request readers then
 * check the field names, read the fields through the helpers of json_input and apply them to a
 * call. InputError from the shared checks is caught and thrown again as BadRequest, so a handler
 * has one type to catch. CalcRequestFromJson has to run before HostInputsFromJson, which checks
 * neither the field names nor the sign of energy.
 */
#include "http_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <vector>

#include "request.h"

namespace zytcli {

namespace {

using nlohmann::json;

const char* TypeName(const json& v) { return v.type_name(); }

// Declared noreturn, so a function may end in a call of it, as AsymFromJson does in its catch
// block.
[[noreturn]] void Bad(const std::string& what) { throw BadRequest(what); }

// A client's text as quoted back in an error: enough to recognise it.
constexpr std::size_t kMaxEcho = 100;
// A text of 100 bytes is quoted whole; one of 101 is cut to 100 and gets three dots.
std::string Echo(const std::string& s) { return s.size() <= kMaxEcho ? s : s.substr(0, kMaxEcho) + "..."; }

// Field names a body may carry; anything else is a typing error of the
// client, better refused than silently ignored.
const char* const kMaterialFields[] = {"code",    "hkl",  "rho",   "lattice", "symmetry",
                                       "poisson", "elem", "atoms", "occup",   "asym"};

// The material fields are accepted whenever this runs; more names those the caller adds, so mode
// passes for a calculation but is refused for a scan.
void CheckFields(const json& body, std::initializer_list<const char*> more) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    bool known = false;
    for (const char* a : kMaterialFields)
      known = known || it.key() == a;
    for (const char* a : more)
      known = known || it.key() == a;
    if (!known)
      Bad("unknown field '" + Echo(it.key()) + "'");
  }
}

}  // namespace

namespace json_input {

// A field that is present and not null.
const json* Field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null())
    return nullptr;
  return &*it;
}

// The length is checked before the control characters, and DEL (127) counts as one of these; bytes
// from 128 up pass.
std::string Text(const json& v, const char* name, int max_len) {
  if (!v.is_string())
    Bad(std::string(name) + ": expected a string, got " + TypeName(v));
  const std::string s = v.get<std::string>();
  // The library's fields hold bytes: a character outside ASCII takes two to
  // four of them in UTF-8.
  if (static_cast<int>(s.size()) > max_len) {
    const bool ascii = std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 128; });
    Bad(std::string(name) + ": '" + Echo(s) + "' is longer than " + std::to_string(max_len) +
        (ascii ? " characters" : " bytes (in UTF-8, a character outside ASCII takes 2 to 4)"));
  }
  for (unsigned char ch : s)
    if (ch < 32 || ch == 127)
      Bad(std::string(name) + ": holds a control character");
  return s;
}

double Number(const json& v, const char* name) {
  if (!v.is_number())
    Bad(std::string(name) + ": expected a number, got " + TypeName(v));
  // The limits are checked on the double, before any narrowing: 1e39 is above the largest float,
  // about 3.4e38, and is refused, while 1e-50 would narrow to 0 and fails the last test. A plain 0
  // passes.
  const double d = v.get<double>();
  // The library takes 32-bit reals.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    Bad(std::string(name) + ": not a finite 32-bit number");
  // Such a number would reach the library as 0, which asks for the
  // databases' value instead.
  if (d != 0 && static_cast<float>(d) == 0)
    Bad(std::string(name) + ": too small for a 32-bit number, it would be read as 0");
  return d;
}

int Integer(const json& v, const char* name) {
  // The parser stores 3.0 as a float, so it is refused although its value is whole.
  if (!v.is_number_integer())
    Bad(std::string(name) + ": expected an integer, got " + TypeName(v));
  // The parser keeps non-negative integers unsigned, and one above the int64 range would change
  // its value if read as signed. 3000000000 is refused here, being above 2147483647.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      Bad(std::string(name) + ": out of range");
    return static_cast<int>(v.get<std::uint64_t>());
  }
  const auto i = v.get<std::int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    Bad(std::string(name) + ": out of range");
  return static_cast<int>(i);
}

int IntegerIn(const json& v, const char* name, int lo, int hi) {
  const int i = Integer(v, name);
  if (i < lo || i > hi)
    Bad(std::string(name) + ": " + std::to_string(i) + " is not in " + std::to_string(lo) + ".." + std::to_string(hi));
  return i;
}

const json& Array(const json& v, const char* name, std::size_t max_size) {
  if (!v.is_array())
    Bad(std::string(name) + ": expected an array, got " + TypeName(v));
  if (v.size() > max_size)
    Bad(std::string(name) + ": at most " + std::to_string(max_size) + " entries");
  // Hands back the caller's own value, not a copy, so it is valid only as long as the body.
  return v;
}

}  // namespace json_input

using namespace json_input;

namespace {

MaterialInputs MaterialFromJson(const json& body) {
  MaterialInputs m;
  if (const json* v = Field(body, "code"))
    m.code = Text(*v, "code", kCodeLen);
  if (const json* v = Field(body, "hkl")) {
    for (const json& h : Array(*v, "hkl", kMaxReflections)) {
      if (h.is_string()) {
        m.hkl.push_back(ParseHkl(Text(h, "hkl", 64)));
        continue;
      }
      if (!h.is_array() || (h.size() != 3 && h.size() != 4))
        Bad("hkl: each reflection is [h, k, l], [h, k, i, l] or a text \"h,k,l\"");
      std::vector<int> indices;
      std::string text;
      for (const json& i : h) {
        indices.push_back(Integer(i, "hkl"));
        // Builds the text form alongside the numbers, so [1, -1, 0] gives "1,-1,0".
        text += (text.empty() ? "" : ",") + std::to_string(indices.back());
      }
      m.hkl.push_back(HklFromIndices(indices, text));
    }
  }
  if (const json* v = Field(body, "rho"))
    m.rho = Number(*v, "rho");
  if (const json* v = Field(body, "lattice")) {
    // Up to six values by position: [5.4, null, 6.1] sets entries 0 and 2 and leaves the others as
    // they were.
    const json& values = Array(*v, "lattice", 6);
    for (std::size_t i = 0; i < values.size(); ++i)
      // null is left to the databases, like 0
      if (!values[i].is_null())
        m.lattice[i] = Number(values[i], "lattice");
  }
  if (const json* v = Field(body, "symmetry"))
    m.symmetry = IntegerIn(*v, "symmetry", 0, 8);
  if (const json* v = Field(body, "poisson"))
    m.poisson = Number(*v, "poisson");
  // One entry per component; an empty or null entry leaves it to the databases.
  if (const json* v = Field(body, "elem"))
    for (const json& e : Array(*v, "elem", kMaxComp)) {
      // A null still adds an entry, so that elem, atoms and occup keep the same index for the same
      // component.
      const std::string s = e.is_null() ? std::string() : Text(e, "elem", kElemLen);
      if (s.find(',') != std::string::npos)
        Bad("elem: one element name per entry");
      m.elem.push_back(s);
    }
  if (const json* v = Field(body, "atoms"))
    for (const json& a : Array(*v, "atoms", kMaxComp))
      m.atoms.push_back(a.is_null() ? 0 : Integer(a, "atoms"));
  if (const json* v = Field(body, "occup"))
    for (const json& q : Array(*v, "occup", kMaxComp))
      m.occup.push_back(q.is_null() ? 0 : Number(q, "occup"));
  return m;
}

WaveInputs WaveFromJson(const json& body) {
  WaveInputs w;
  const json* line = Field(body, "line");
  const json* wave = Field(body, "wave");
  const json* energy = Field(body, "energy");
  // Each comparison counts as 0 or 1, so a sum of 2 or 3 means a conflict; none at all is
  // accepted.
  if ((line != nullptr) + (wave != nullptr) + (energy != nullptr) > 1)
    Bad("give one of line, wave and energy");
  if (line)
    w.line = Text(*line, "line", kLineLen);
  if (wave) {
    w.wave = Number(*wave, "wave");
    if (!(*w.wave > 0))
      Bad("wave: must be positive");
  }
  if (energy) {
    w.energy = Number(*energy, "energy");
    if (!(*w.energy > 0))
      Bad("energy: must be positive");
  }
  return w;
}

}  // namespace

json ParseBody(const std::string& body) {
  // The parser takes a NUL byte for the end of the input: what follows it
  // would go unread. JSON has no place for one outside an escape.
  if (body.find('\0') != std::string::npos)
    Bad("the body is not valid JSON");
  // A key given twice would be taken from its last occurrence without a
  // word; the keys seen so far, one set per object being read.
  std::vector<std::set<std::string>> keys;
  // Only the first repeated key is kept, for the message after parsing.
  std::string twice;
  // An object's set is pushed at its start and popped at its end, so {"a": {"x": 1}, "b": {"x":
  // 2}} passes while {"a": 1, "a": 2} is refused.
  const json::parser_callback_t noteKeys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start)
      keys.emplace_back();
    else if (event == json::parse_event_t::object_end && !keys.empty())
      keys.pop_back();
    else if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
             twice.empty())
      twice = parsed.get<std::string>();
    // True keeps the value; false would drop it from the result.
    return true;
  };
  // The last argument turns exceptions off: a syntax error gives a discarded value, which is
  // tested before the repeated keys.
  json j = json::parse(body, noteKeys, false);
  if (j.is_discarded())
    Bad("the body is not valid JSON");
  if (!twice.empty())
    Bad("field '" + Echo(twice) + "' given more than once");
  if (!j.is_object())
    Bad("the body must be a JSON object");
  return j;
}

ZytCall CalcRequestFromJson(const json& body) {
  if (!body.is_object())
    Bad("the body must be a JSON object");
  CheckFields(body, {"line", "wave", "energy", "mode"});
  ZytCall c;
  try {
    ApplyMaterial(MaterialFromJson(body), c);
    ApplyWave(WaveFromJson(body), c);
  } catch (const InputError& e) {
    Bad(e.what());
  }
  if (const json* v = Field(body, "mode")) {
    // Read without a range at first, so that 3 to 5 and -1 get messages of their own; other values
    // outside 0..2 fall to IntegerIn.
    const int mode = Integer(*v, "mode");
    // Modes 3 to 5 continue from the material of the library's previous
    // request, which on a shared server is any client's; -1 reloads the
    // structure file for every later client.
    if (mode >= 3 && mode <= 5)
      Bad("mode: 3 to 5 continue the previous request, which a shared server cannot promise");
    if (mode == -1)
      Bad("mode: -1 reloads the database files, which only a restart of the server does");
    c.mode = IntegerIn(*v, "mode", 0, 2);
  }
  return c;
}

// Gives 0 when the field is absent or null, otherwise what CheckAsymmetry returns rather than the
// raw number.
double AsymFromJson(const json& body) {
  const json* v = Field(body, "asym");
  if (!v)
    return 0;
  try {
    return CheckAsymmetry(Number(*v, "asym"));
  } catch (const InputError& e) {
    Bad(e.what());
  }
}

HostInputs HostInputsFromJson(const json& body) {
  HostInputs h;
  if (const json* v = Field(body, "energy"))
    h.energy = Number(*v, "energy");
  h.asym = AsymFromJson(body);
  return h;
}

ScanRequest ScanRequestFromJson(const json& body) {
  if (!body.is_object())
    Bad("the body must be a JSON object");
  CheckFields(body, {"from", "to", "wave_from", "wave_to", "points"});
  ScanRequest s;
  s.points = kDefaultScanPoints;
  try {
    ApplyMaterial(MaterialFromJson(body), s.first);
  } catch (const InputError& e) {
    Bad(e.what());
  }
  const json* from = Field(body, "from");
  const json* to = Field(body, "to");
  const json* wfrom = Field(body, "wave_from");
  const json* wto = Field(body, "wave_to");
  const bool by_energy = from || to;
  const bool by_wave = wfrom || wto;
  // Equal flags mean either no bound at all or bounds of both kinds, so one test refuses both. A
  // mix such as from with wave_to is caught here.
  if (by_energy == by_wave)
    Bad("give either from and to (keV) or wave_from and wave_to (Angstrom)");
  s.by_energy = by_energy;
  const json* lo = by_energy ? from : wfrom;
  const json* hi = by_energy ? to : wto;
  if (!lo || !hi)
    Bad(by_energy ? "from and to go together" : "wave_from and wave_to go together");
  s.lo = Number(*lo, by_energy ? "from" : "wave_from");
  s.hi = Number(*hi, by_energy ? "to" : "wave_to");
  try {
    CheckScanRange(by_energy, s.lo, s.hi);
  } catch (const InputError& e) {
    Bad(e.what());
  }
  if (const json* v = Field(body, "points"))
    s.points = IntegerIn(*v, "points", 1, kMaxScanPoints);
  const int reflections = static_cast<int>(s.first.hkl.size());
  // A scan without reflections counts as having one, so its points are still limited.
  if (s.points * std::max(reflections, 1) > kMaxScanWork)
    Bad("points x reflections: " + std::to_string(s.points) + " x " + std::to_string(reflections) + " = " +
        std::to_string(s.points * reflections) + " is more than the " + std::to_string(kMaxScanWork) +
        " one scan may compute; split it");
  s.asym = AsymFromJson(body);
  return s;
}

ListRequest ListRequestFromQuery(const std::multimap<std::string, std::string>& params) {
  ListRequest r;
  bool have_file = false;
  for (const auto& [key, value] : params) {
    // Counts all entries with this key in the multimap, so a repeat is refused at its first
    // occurrence.
    if (params.count(key) > 1)
      Bad("parameter '" + Echo(key) + "' given more than once");
    if (key == "file") {
      // The client picks one of the four files; the server owns the names.
      if (value != "coord" && value != "atom" && value != "wave" && value != "group")
        Bad("file: one of coord, atom, wave, group");
      r.file = value;
      have_file = true;
      continue;
    }
    // An unknown key leaves dest null; the known ones point into r, so the number is written
    // straight into the request.
    int* dest = key == "xkey" ? &r.xkey : key == "fkey" ? &r.fkey : key == "ckey" ? &r.ckey : nullptr;
    if (!dest)
      Bad("unknown parameter '" + Echo(key) + "'");
    const char* b = value.data();
    const char* e = b + value.size();
    // std::from_chars takes a minus sign but no plus, so +5 is parsed from the 5.
    if (b < e && *b == '+')
      ++b;
    auto [p, ec] = std::from_chars(b, e, *dest);
    // An empty value or a lone + leaves b == e; 12x stops at the x, so p is not e.
    if (b == e || ec != std::errc() || p != e)
      Bad(key + (ec == std::errc::result_out_of_range ? ": out of range" : ": not an integer"));
  }
  if (!have_file)
    Bad("file: missing (one of coord, atom, wave, group)");
  return r;
}

}  // namespace zytcli
