// The reflection list as a table, as one JSON document and as CSV.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "reflection_list.h"

namespace zytcli {

std::string ReflectionsText(const ReflectionList& list);
// The document of `zyt reflections --json` and of /api/reflections.
nlohmann::json ReflectionsJson(const ReflectionList& list);
std::string ReflectionsCsv(const ReflectionList& list);

}  // namespace zytcli
