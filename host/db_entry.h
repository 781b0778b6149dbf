// One structure entry of coord.zyt as the import builds it, and its text.
#pragma once
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "symmetry.h"
#include "zyt.h"

namespace zytcli {

// What the entry layout or the database cannot take; nothing is written.
struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Limits of the entry layout and of the structure index, as the C API states them.
constexpr int kMaxComponents = ZYT_MAX_COMP;
constexpr int kMaxCodeLen = ZYT_CODE_LEN;
constexpr int kMaxPositions = ZYT_MAX_POSITIONS;
constexpr int kMaxEntries = ZYT_MAX_STRUCTURES;

using Fract = std::array<double, 3>;

// Atoms of one element with one displacement and one occupancy.
struct Component {
  std::string element;
  double b = 0;  // Debye-Waller B, square Angstrom, valid at any sample temperature
  double occupancy = 1.0;
  std::vector<Fract> positions;
  std::vector<std::string> sites;  // CIF labels, for messages
};

struct Entry {
  std::string code;
  int symmetry = 0;              // 1..7, the structure database's codes
  std::array<double, 6> cell{};  // a, b, c, alpha, beta, gamma
  double density = 0;            // the first data line's density
  std::optional<double> cif_density;
  std::optional<double> temperature;  // of the measurement, K, for the record only
  std::vector<Component> components;
  std::vector<std::string> comments;
  // What the import chose for the user, said in the output and kept in the
  // entry's comments.
  std::vector<std::string> notes;
  // What the CIF held that the entry leaves out, said when it fails.
  std::vector<std::string> ignored;
};

// The lattice-line numbers of the entry's symmetry code.
std::vector<double> LatticeNumbers(const Entry& e);

// Refuses a code or an entry that the layout cannot hold.
void CheckCode(const std::string& code);
void CheckLayout(const Entry& e);

// Cuts every component of more than kMaxPositions positions into nearly
// equal parts of the same element: the structure sums stay the same.
void SplitComponents(Entry& e);

// "A, B, C": the labels of the CIF sites of the entry's components, each once.
std::string SiteList(const std::vector<std::string>& sites);

// `text` cut at blanks into lines of at most `width` characters.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width);

// Density of the cell from standard atomic weights, g/cm^3.
double CellDensity(const Entry& e, const std::vector<double>& weights);

// The entry's lines in coord.zyt, each ended by LF.
std::string RenderEntry(const Entry& e);

}  // namespace zytcli
