// Readers of the material and wavelength databases (coord.zyt, atom.zyt,
// wave.zyt): the directory search, the index of a file, the X-ray line, the
// structure, the chemical formula and the lattice constants of a material.
// Every routine reports through the message lines and the error code it is
// given: the code is left unchanged on success.
#pragma once
#include <array>
#include <span>
#include <string_view>

#include "core/error_codes.h"
#include "core/state.h"
#include "serve/text.h"

namespace zyt {

// Builds the index of one database file found in the database directory
// (State().DbPath; searched for on first use): the names of all entries
// sorted, with the line numbers of their headers. `max` is the capacity the
// caller allows (it is cut to the buffers' size). Sets `loaded` to 1 only
// when the file was read to its end. With check 1 the incomplete structure
// entries are placed behind the first `complete` ones. `error` becomes
// kErrDatabase on any failure. `source`, when given, receives the identity of the file read
// (unknown unless the index was built).
void BasIni(std::string_view fileName, std::span<char> names, int width, int max, int& count,
            std::span<int> lines, int& loaded, int check, int& complete, int& error,
            IndexSource* source = nullptr);

// Same, on one of the calculation state's indexes (Names, Max, Count, Lines,
// Loaded, Complete, Source).
template <std::size_t W, std::size_t M>
void BasIni(std::string_view fileName, DatabaseIndex<W, M>& index, int check, int& error) {
  static_assert(sizeof(index.Names) == W * M, "index names must be contiguous");
  BasIni(fileName, std::span<char>(index.Names[0].data(), W * M), static_cast<int>(W), index.Max,
         index.Count, std::span<int>(index.Lines), index.Loaded, check, index.Complete, error, &index.Source);
}

// Stable insertion sorts of the first n names (each `width` characters),
// every line number moving with its name: by name with letters upper-cased
// (Latin and code page 866 Cyrillic), or by line number, largest first.
void Sort_ABC(std::span<char> names, int width, int n, std::span<int> lines);
void Sort_Index(std::span<char> names, int width, int n, std::span<int> lines);

// Resolves the wavelength (Angstrom): a positive `wave` stays; otherwise the
// line named by State().Line is looked up in State().wave and read from
// wave.zyt. choice 3 (or no wavelength and a blank line name) reports that no
// wavelength was given: kErrNoWavelength. Other failures: kErrDatabase.
void RedWav(float& wave, int choice, int& error);

// Resolves the material code (20 characters, rewritten in place when read as
// a chemical formula): a structure of coord.zyt, an element of atom.zyt, or a
// formula. Fills Symmetry, Lattice, Poisson, nComp, Elem, nAtoms, Occup,
// DwMode/DwValue/DwTemp and X/Y/Z of State() where the caller left them zero
// or blank; `rho` likewise. error > 0 failure, kMissingDensity for a formula without density.
// choice has no effect.
void RedCor(char* code, int choice, float& rho, int& error);

// Checks State().Lattice against the constants State().Symmetry needs
// (latNeed: 1 for each needed one) and completes the ones the crystal system
// fixes. Missing constants: prompt lines and error -(kMissingLatticeBase + number missing).
void RedLat(const char* code, std::array<int, 6>& latNeed, int& error);

// Parses a chemical formula (rewritten in place without blanks) into n
// element names (each `width` characters, at most max) and their counts.
// error kOk, kMissingFormula for an empty formula, kErrFormula for any other
// fault; the message goes to message line 1 only.
void ChiParse(std::span<char> formula, int max, int& n, char* names, int width, int* counts, int& error);

// The names checked against atom.zyt: 0 when every one of the first n is in
// State().atom, else the 1-based position of the first that is not.
int ElementCheck(int n, const Text<4>* names);

}  // namespace zyt
