// Bragg angle of one reflection at the current wavelength.
#pragma once

namespace zyt {

// Returns the Bragg angle in degrees of the reflection with the n (3 or 4)
// indices h at wavelength wave (Angstrom), and its interplanar spacing in d.
// A reflection that does not exist at this wavelength gives 0; with iwarn 1
// the five-line warning is then left in the message lines.
float Bragan(float wave, const int* h, int n, int iwarn, float& d);

}  // namespace zyt
