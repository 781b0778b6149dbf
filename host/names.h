// Material names as people type them. A code is taken as typed first; only
// when the library knows no such structure, element or formula does a host
// look further: the one code that matches ignoring case ("kapton" is
// Kapton), else a common name of the alias table ("silicon" is Si).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "reasons.h"
#include "zyt_call.h"

namespace zytcli {

// The file of common names beside the database files. A line: the name
// (one or more words), then the code it stands for; ";" begins a comment.
inline constexpr const char* kAliasFile = "aliases.txt";

struct Alias {
  std::string name;  // as the table writes it
  std::string code;
};

// The aliases of one file's text; lines that are not "name code" are left out.
std::vector<Alias> ParseAliases(const std::string& text);
// The alias table of the database directory in use, else the shipped one;
// empty when there is none. Read once per process.
const std::vector<Alias>& Aliases();

// Whether a failed request failed because its code is no structure, no
// element and no formula (not, say, for a formula without density).
bool UnknownMaterial(const ZytCall& failed);

// The code meant by `typed`: the one name of `codes` equal to it but for
// case, else the one equal to it but for case, blanks, dashes and
// underscores, else the code of an alias equal to it in that way. None
// when nothing or more than one code matches at the first step that finds any.
std::optional<std::string> MeantCode(const std::string& typed, const std::vector<std::string>& codes,
                                     const std::vector<Alias>& aliases);

// The code that `typed`, the code of the request `failed`, means when the
// library did not know it: MeantCode over the names of coord and atom and
// the alias table. None when the request failed otherwise, or nothing or
// several codes match.
std::optional<std::string> MeantCodeFor(const ZytCall& failed, const std::string& typed, const NameSource& names);

// The note that says which code a typed name was taken for: "kapton → Kapton".
std::string NameNote(const std::string& typed, const std::string& code);

// The common names of one code, in the table's order.
std::vector<std::string> NamesOf(const std::string& code, const std::vector<Alias>& aliases);

}  // namespace zytcli
