// A calculation request as every host fills it (the program from its
// options, the server from JSON, Python from its arguments), checked once
// and turned into the library's request.
#pragma once
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zyt_call.h"

namespace zytcli {

// An input the request cannot take. The text names the input as the JSON
// fields and Python's arguments do ("lattice: values must not be negative");
// `field` is that name, or empty when the text names none. The program
// shows its options as "--" + field.
struct InputError : std::runtime_error {
  std::string field;
  InputError(std::string input, const std::string& text) : std::runtime_error(text), field(std::move(input)) {}
};

inline constexpr const char* kDefaultCode = "Si";
inline constexpr const char* kDefaultLine = "Cu-Ka1";
inline constexpr Miller kDefaultHkl{4, 0, 0};

struct MaterialInputs {
  std::optional<std::string> code;  // default Si, and then reflection 400 when hkl is empty too
  std::vector<Miller> hkl;
  double rho = 0;                   // g/cm^3; 0 from the databases
  std::array<double, 6> lattice{};  // a, b, c, alpha, beta, gamma; 0 from the databases
  int symmetry = 0;                 // expected symmetry 1..8, 0 for any
  double poisson = 0;
  // Per component, in component order; "", 0 leave one to the databases.
  std::vector<std::string> elem;
  std::vector<int> atoms;
  std::vector<double> occup;
};

struct WaveInputs {
  std::optional<std::string> line;  // default Cu-Ka1 when neither wave nor energy is given
  std::optional<double> wave;       // Angstrom
  std::optional<double> energy;     // keV, converted with the exact hc
};

// Fills the material part of a request (code, reflections, density,
// lattice, symmetry, Poisson ratio, components). Throws InputError.
void ApplyMaterial(const MaterialInputs& m, ZytCall& c);
// Fills Wave and Line. Throws InputError.
void ApplyWave(const WaveInputs& w, ZytCall& c);

// The asymmetry angle of the dynamical quantities, degrees: finite and
// between -90 and 90. Throws InputError.
double CheckAsymmetry(double degrees);

// One reflection from a text: "4,0,0", "4 0 0", or single digits "400"
// (and "0003" for h k i l). Throws InputError.
Miller ParseHkl(const std::string& text);
// One reflection from three or four indices; `text` is how they were given,
// for messages. Throws InputError.
Miller HklFromIndices(const std::vector<int>& v, const std::string& text);

// A whole text as a number: blanks around it and a leading + allowed.
bool ParseNumber(const std::string& s, int& out);
bool ParseNumber(const std::string& s, double& out);

// A number the library can take as a 32-bit real. Throws InputError.
float ToFloat(double v, const char* what);
// A text of at most `len` characters without control characters. Throws InputError.
void CheckText(const std::string& s, int len, const char* what);

}  // namespace zytcli
