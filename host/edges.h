// The absorption edges of the elements as the hosts name them, and the
// warning for an energy so close to one that the atom data cannot follow.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zyt_call.h"

namespace zytcli {

struct Edge {
  std::string element;  // symbol, e.g. "Se"
  std::string name;     // "K", "L1", ...; empty when not known
  double kev = 0;
};

// Within this relative distance of an edge the reference tables themselves
// disagree (the edge's width and structure): the shipped data are checked
// from there outward.
constexpr double kNearEdge = 0.003;

// The tabulated edges of an element, from attenuation.json in `dir` (a
// prefix the file name is appended to). Empty when the file or the element
// is missing or the file cannot be read; the file is read once per
// directory and again only when it changes.
std::vector<Edge> ElementEdges(const std::string& dir, const std::string& symbol);

// The edge nearest to `kev` of the computed material's atom data (every
// edge of a component in the band; the library reports it) when it lies
// within kNearEdge, named from the tabulated edges in `dir` (unnamed where
// they are missing). The table is read only for such an energy: parsing it
// costs milliseconds, more than a whole request.
std::optional<Edge> NearEdge(const ZytCall& c, double kev, const std::string& dir);

// "within 0.3 % of the Se K edge at 12.658 keV: near-edge structure is not
// modelled", or nothing.
std::optional<std::string> NearEdgeWarning(const ZytCall& c, double kev, const std::string& dir);
// The same with the edge table of the database directory in use.
std::optional<std::string> NearEdgeWarning(const ZytCall& c, double kev);

}  // namespace zytcli
