// A small-molecule CIF read into a structure entry.
#pragma once
#include <string>

#include "db_entry.h"

namespace zytcli {

// Reads `path` (block `block`, or the one block with atom sites when empty)
// and builds the entry named `code` (the block name when empty): the cell
// and space group, every site expanded over the symmetry operations to the
// full cell, the sites grouped into components by element, displacement and
// occupancy. A site without U_iso, B_iso or U_ij gets B = `missing_b`.
// Throws ImportError, its message naming the file.
Entry ReadCifEntry(const std::string& path, const std::string& block, const std::string& code,
                   double missing_b = 0);

}  // namespace zytcli
