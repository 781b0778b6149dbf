// Entries of the database files as their readers parsed them, kept so that
// a request whose files all kept their identity takes them without opening
// a file. Each is tagged with the identity of the file it was read from and
// the header line it stood at; it counts only while the index of that file
// was built from the same file. Only entries read without a failure from a
// settled file are kept. Fixed capacity: nothing here comes from the heap.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/db_index.h"
#include "core/material.h"
#include "serve/line_reader.h"
#include "serve/text.h"

namespace zyt {

constexpr int kMaxEdges = 16;

// Where a kept entry came from.
template <std::size_t W>
struct EntryTag {
  bool valid = false;
  FileIdentity file;
  int line = 0;  // its header line
  Text<W> name;

  bool matches(const IndexSource& source, int header, std::string_view entry) const {
    return valid && source.settled && file == source.file && line == header && name.view() == entry;
  }
  void set(const FileIdentity& from, int header, std::string_view entry) {
    valid = true;
    file = from;
    line = header;
    name = entry;
  }
};

// Whether what `reader` read may be kept for the index built from `source`:
// the file open is the one indexed, and it had settled then.
inline bool KeepableRead(const LineReader& reader, const IndexSource& source) {
  FileIdentity id;
  return source.settled && reader.identity(id) && id == source.file;
}

// The records of one element of atom.zyt as read (before any derivation).
struct AtomRecord {
  std::array<int, 4> modes{};
  std::array<float, 3> zar{};  // Z, A, rho
  std::array<float, 9> coef{};
  int nE = 0;
  std::array<float, kMaxEdges> E{}, g{};
  std::array<float, 5> tabWave{};
  std::array<float, 10> table{};  // df1 at the five wavelengths, then df2
  std::array<float, 5> absPar{}, waves{}, mu{};
  std::array<float, 2> cd{};
  // The Debye-Waller record is read as one or two numbers as the structure
  // decides; both readings are kept with their outcome.
  std::array<float, 2> dwOne{}, dwTwo{};
  bool dwOneOk = false, dwTwoOk = false;
};

// The lines of one structure entry of coord.zyt as read.
struct StructureRecord {
  std::array<float, 3> head{};  // components, symmetry, density
  int latticeFields = 0;
  std::array<float, 7> lattice{};
  struct Component {
    Text<4> elem;           // columns 1-4 of its component line
    bool dwGiven = false;   // columns 5-80 not blank
    int dwMode = 0;         // -1 when its numbers cannot be read
    std::array<float, 3> dw{};
    int atoms = 0;
    float occupation = 0;
    std::array<std::array<float, 3>, kMaxPos> xyz{};
  };
  std::array<Component, kMaxComp> comps;
};

struct KeptAtom {
  EntryTag<4> tag;
  AtomRecord rec;
};

struct KeptStructure {
  EntryTag<20> tag;
  std::uint32_t lastUse = 0;
  StructureRecord rec;
};

struct KeptLine {
  EntryTag<6> tag;
  float wave = 0;
};

constexpr int kKeptStructures = 8;

struct EntryCache {
  std::array<KeptAtom, 100> atoms;  // by slot of the atom index
  std::array<KeptStructure, kKeptStructures> structures;  // the most recently used
  std::uint32_t useClock = 0;
  std::array<KeptLine, 50> lines;  // by slot of the line index
};

}  // namespace zyt
