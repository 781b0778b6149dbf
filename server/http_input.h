// The web API's inputs: JSON bodies and query parameters checked and turned
// into the same requests `zyt calc`, `zyt scan` and `zyt list` make. Nothing
// unchecked, too long or unknown reaches a library.
#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "calc_request.h"
#include "scan_series.h"
#include "zyt_call.h"

namespace zytcli {

// A malformed request: HTTP 400 with the text as the JSON error.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bounds on the work one request may ask for.
constexpr int kMaxReflections = 100;
constexpr int kMaxScanPoints = 2000;
// Points times reflections (the points alone without reflections) of one
// scan: its time and the size of its answer (about 95 bytes each).
constexpr int kMaxScanWork = 40000;
constexpr int kDefaultScanPoints = 200;

// The inputs of `zyt calc` from a JSON object: code, line | wave | energy,
// hkl, rho, lattice, symmetry, poisson, elem, atoms, occup, mode. Missing or
// null fields take the command's defaults. Throws BadRequest.
ZytCall CalcRequestFromJson(const nlohmann::json& body);
// What the host adds to such a request: the energy as asked, the asymmetry
// angle "asym" in degrees. Throws BadRequest.
HostInputs HostInputsFromJson(const nlohmann::json& body);

// The inputs of `zyt scan`: the material fields of calc (no wavelength, no
// mode) and from, to | wave_from, wave_to, points. Throws BadRequest.
ScanRequest ScanRequestFromJson(const nlohmann::json& body);

struct ListRequest {
  std::string file;  // one of coord, atom, wave, group
  int xkey = 0, fkey = 0, ckey = 0;
};
// file=coord|atom|wave|group and the three keys. Throws BadRequest.
ListRequest ListRequestFromQuery(const std::multimap<std::string, std::string>& params);

// Readers of one field of a body, each throwing BadRequest that names it.
namespace json_input {
// A field that is present and not null.
const nlohmann::json* Field(const nlohmann::json& body, const char* name);
// A string of at most `max_len` characters without control characters.
std::string Text(const nlohmann::json& v, const char* name, int max_len);
// A finite number a 32-bit real holds.
double Number(const nlohmann::json& v, const char* name);
int Integer(const nlohmann::json& v, const char* name);
int IntegerIn(const nlohmann::json& v, const char* name, int lo, int hi);
const nlohmann::json& Array(const nlohmann::json& v, const char* name, std::size_t max_size);
}  // namespace json_input

// Parses a request body as one JSON object. Throws BadRequest.
nlohmann::json ParseBody(const std::string& body);

}  // namespace zytcli
