// A small-molecule CIF read into a structure entry.
#pragma once
#include <string>

#include "db_entry.h"

namespace zytcli {

// Reads `path` (block `block`, or the one block with atom sites when empty)
// and builds the entry named `code` (the block name when empty): the cell
// and space group, every site expanded over the symmetry operations to the
// full cell, the sites grouped into components by element, displacement and
// occupancy. Throws ImportError, its message naming the file.
Entry ReadCifEntry(const std::string& path, const std::string& block, const std::string& code);

}  // namespace zytcli
