// The error codes of the calculation library. A routine that can fail leaves
// the request's code unchanged on success and sets one of these on failure:
// a positive code ends the request, a negative one means input is missing
// and the driver goes on collecting what else is missing. Several causes
// share a value; callers see only the value, so the names say the cause.
#pragma once

namespace zyt {

constexpr int kOk = 0;

// Codes that end the request.
constexpr int kErrNoCode = 1;          // RedCor: blank material code
constexpr int kErrFormula = 1;         // ChiParse: the formula cannot be parsed
constexpr int kErrDispersionFit = 1;   // DISINT: the table fit failed
constexpr int kErrNoIndices = 1;       // a reflection with h, k and l all 0
constexpr int kErrDatabase = 3;        // a database file cannot be opened or read, or holds bad data
constexpr int kErrSymmetry = 3;        // the requested symmetry is not the material's
constexpr int kErrCapacity = 3;        // components or atoms beyond what the state holds
constexpr int kErrTemperature = 3;     // Debye-Waller: the sample temperature conflicts or is asked for
constexpr int kErrFormulaElement = 4;  // RedCor: an element of the formula is not in atom.zyt
constexpr int kErrMaterial = 5;        // RedCor: no structure, element or formula, or an amorphous
                                       // entry without density or a valid formula
constexpr int kErrNoReflection = 5;    // the reflection does not exist at this wavelength
constexpr int kErrNoWavelength = 7;    // RedWav: no wavelength given
constexpr int kErrAtomData = 7;        // RedPar: invalid modes or inconsistent coefficients
constexpr int kErrNoFormFactor = 8;    // Forfac: the element has no coefficients

// Codes of missing input.
constexpr int kMissingFormula = -1;    // ChiParse: an empty formula
constexpr int kMissingDensity = -1;    // RedCor: a formula without density
constexpr int kMissingAtomInput = -3;  // an element name, occupation or atomic weight
// RedLat: -(kMissingLatticeBase + the number of missing constants).
constexpr int kMissingLatticeBase = 4;

inline bool EndsRequest(int code) { return code > 0; }
inline bool InputMissing(int code) { return code < 0; }

}  // namespace zyt
