/*
 * Names the absorption edge an energy lies close to and words the warning about it. The cheap test
 * on the library's own edge energy comes first, and only an energy that passes it leads to the
 * edge table, which is cached per directory behind a mutex. The table supplies the name and the
 * tabulated energy; without it the edge is still reported, unnamed.
 */
#include "edges.h"

#include "data_dir.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

namespace zytcli {

namespace fs = std::filesystem;

namespace {

using EdgeTable = std::map<std::string, std::vector<Edge>>;

// The parsed table with the time and size the file had just before it was parsed; a difference in
// either makes it stale.
struct CachedTable {
  fs::file_time_type time{};
  std::uintmax_t size = 0;
  EdgeTable table;
};

EdgeTable ReadTable(const fs::path& path) {
  EdgeTable out;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return out;
  // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
  // test turns into an empty table.
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("elements") || !doc["elements"].is_array())
    return out;
  for (const auto& el : doc["elements"]) {
    // A malformed element is skipped alone, and the rest of the table is kept.
    if (!el.is_object() || !el.contains("symbol") || !el["symbol"].is_string() || !el.contains("edges") ||
        !el["edges"].is_object())
      continue;
    const std::string sym = el["symbol"].get<std::string>();
    auto& edges = out[sym];
    for (const auto& [name, kev] : el["edges"].items())
      if (kev.is_number() && kev.get<double>() > 0)
        edges.push_back({sym, name, kev.get<double>()});
  }
  return out;
}

// Strips blanks at both ends; a string of blanks only becomes empty, which NearEdge takes as no
// element.
std::string Trimmed(std::string s) {
  const auto end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  const auto begin = s.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : s.substr(begin);
}

// Relative to the edge: at 12.658 keV a limit of 0.003 reaches about 0.038 keV to either side.
double Distance(double kev, double edge) { return std::fabs(kev / edge - 1); }

}  // namespace

std::vector<Edge> ElementEdges(const std::string& dir, const std::string& symbol) {
  // The server's threads ask at once; the file is parsed once per change.
  static std::mutex lock;
  static std::map<std::string, CachedTable> cache;
  if (dir.empty())
    return {};
  // Plain string concatenation, so `dir` has to end with its separator.
  const fs::path path = fs::path(dir + "attenuation.json");
  std::error_code ec;
  const auto time = fs::last_write_time(path, ec);
  if (ec)
    return {};
  const auto size = fs::file_size(path, ec);
  if (ec)
    return {};
  // Held through the parsing too, so threads that ask meanwhile wait for the one table. Time and
  // size were taken before it: a file replaced in between is stored under its old stamp and read
  // again next time.
  std::lock_guard<std::mutex> hold(lock);
  auto& entry = cache[dir];
  // An empty table does not count as cached, so a file that yielded nothing is tried again at the
  // next call.
  if (entry.time != time || entry.size != size || entry.table.empty()) {
    entry.table = ReadTable(path);
    entry.time = time;
    entry.size = size;
  }
  const auto it = entry.table.find(symbol);
  return it == entry.table.end() ? std::vector<Edge>{} : it->second;
}

namespace {

bool NearTheLibrarysEdge(const ZytCall& c, double kev) {
  return kev > 0 && c.ierr == 0 && c.edge_e > 0 && Distance(kev, c.edge_e) <= kNearEdge;
}

}  // namespace

std::optional<Edge> NearEdge(const ZytCall& c, double kev, const std::string& dir) {
  if (!NearTheLibrarysEdge(c, kev))
    return std::nullopt;
  // The library's nearest edge decides; the table, read only then, names it.
  Edge near{Trimmed(GetText(c.edge_elem)), "", c.edge_e};
  if (near.element.empty())
    return std::nullopt;
  // Matches within 1e-4 of the library's edge, about 0.0013 keV at 12.658 keV. The comparison uses
  // c.edge_e, not near.kev, which the loop overwrites; if several match, the last one stays.
  for (const Edge& e : ElementEdges(dir, near.element))
    if (std::fabs(e.kev / c.edge_e - 1) < 1e-4) {
      near.name = e.name;
      near.kev = e.kev;
    }
  return near;
}

std::optional<std::string> NearEdgeWarning(const ZytCall& c, double kev, const std::string& dir) {
  const auto e = NearEdge(c, kev, dir);
  if (!e)
    return std::nullopt;
  char buf[160];
  std::snprintf(buf, sizeof buf, "within %g %% of the %s%s%s edge at %g keV: near-edge structure is not modelled",
                100 * kNearEdge, e->element.c_str(), e->name.empty() ? "" : " ", e->name.c_str(), e->kev);
  return buf;
}

std::optional<std::string> NearEdgeWarning(const ZytCall& c, double kev) {
  // Finding the directory takes system calls: only near an edge.
  if (!NearTheLibrarysEdge(c, kev))
    return std::nullopt;
  return NearEdgeWarning(c, kev, DatabaseDir());
}

}  // namespace zytcli
