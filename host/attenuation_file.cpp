// Reading attenuation.json: every array checked, so a damaged file is an
// error message and never a wrong number.
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "attenuation.h"

namespace zytcli {

namespace {

using nlohmann::json;

// find() on a value that is not an object gives end(), so a `photo` of the wrong type ends in the
// same message as a missing array.
std::vector<double> Numbers(const json& j, const char* key, const std::string& where) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array())
    throw std::runtime_error(where + ": no array \"" + key + "\"");
  std::vector<double> v;
  v.reserve(it->size());
  for (const auto& x : *it) {
    // The type is tested first because get<double>() on a non-number throws the JSON library's own
    // exception, which is not a std::runtime_error and would not name the place in the file.
    if (!x.is_number() || !std::isfinite(x.get<double>()))
      throw std::runtime_error(where + ": \"" + key + "\" holds a value that is not a finite number");
    v.push_back(x.get<double>());
  }
  return v;
}

// Reads two arrays per curve, such as "photo" and "photo_spline". CrossSection indexes y and y2
// with positions found in x, so a shorter array would be read past its end.
LogSpline Spline(const json& part, const std::vector<double>& x, const char* name, const std::string& where) {
  LogSpline s{x, Numbers(part, name, where), Numbers(part, (std::string(name) + "_spline").c_str(), where)};
  if (s.y.size() != x.size() || s.y2.size() != x.size())
    throw std::runtime_error(where + ": \"" + name + "\" does not have one value per energy");
  return s;
}

// Equal neighbours pass and only a step down is refused: 1, 2, 2, 3 is accepted, 2, 1 is not. The
// binary searches in CrossSection depend on this order.
std::vector<double> Energies(const json& part, const std::string& where) {
  std::vector<double> x = Numbers(part, "log_energy", where);
  if (x.size() < 2)
    throw std::runtime_error(where + ": fewer than two energies");
  // Repeated energies are edges (two coinciding edges give three).
  for (std::size_t i = 1; i < x.size(); ++i)
    if (x[i] < x[i - 1])
      throw std::runtime_error(where + ": the energies are not increasing");
  return x;
}

}  // namespace

// All or nothing: the first wrong element throws, and the elements read before it are dropped with
// the local table.
AttenuationTable ReadAttenuationTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(path + ": cannot be read");
  // With exceptions switched off, a syntax error comes back as a discarded value, which the next
  // test turns into a message with the path.
  const json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw std::runtime_error(path + ": not a JSON document");
  if (doc.value("format", std::string()) != "zyt-attenuation 1")
    throw std::runtime_error(path + ": not an attenuation table of this version (\"format\")");
  const auto els = doc.find("elements");
  if (els == doc.end() || !els->is_array() || els->empty())
    throw std::runtime_error(path + ": no elements");
  AttenuationTable t;
  for (const auto& e : *els) {
    if (!e.is_object() || !e.contains("symbol") || !e["symbol"].is_string())
      throw std::runtime_error(path + ": an element without symbol");
    ElementAttenuation a;
    a.symbol = e["symbol"].get<std::string>();
    const std::string where = path + ": " + a.symbol;
    // Each contains() must come before its e[...]: on a const object, operator[] with a missing
    // key is undefined behaviour. The mass must be positive because mixtures are weighted by it
    // and divided by the sum.
    if (!e.contains("z") || !e["z"].is_number_integer() || !e.contains("mass") || !e["mass"].is_number() ||
        !(e["mass"].get<double>() > 0) || !e.contains("photo") || !e.contains("scatter"))
      throw std::runtime_error(where + ": z, mass, photo or scatter missing or wrong");
    a.z = e["z"].get<int>();
    a.mass = e["mass"].get<double>();
    // Edges are optional, and an entry that is not a positive number is passed over without an
    // error. They mark energies in EdgesInRange; CrossSection does not use them.
    if (e.contains("edges") && e["edges"].is_object())
      for (const auto& [name, kev] : e["edges"].items())
        if (kev.is_number() && kev.get<double>() > 0)
          a.edges[name] = kev.get<double>();
    const json& photo = e["photo"];
    const json& scatter = e["scatter"];
    a.photo = Spline(photo, Energies(photo, where), "photo", where);
    // Both scattering curves share one energy grid, separate from that of photoabsorption; each
    // spline keeps its own copy.
    const std::vector<double> sx = Energies(scatter, where);
    a.coherent = Spline(scatter, sx, "coherent", where);
    a.incoherent = Spline(scatter, sx, "incoherent", where);
    t.elements.push_back(std::move(a));
  }
  return t;
}

}  // namespace zytcli
