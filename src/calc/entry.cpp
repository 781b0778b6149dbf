// Placeholder until the calculation entry lands.
#include "zyt.h"
// Sets only IERR, to 0; the other arguments are ignored, so output arrays keep the caller's
// values.
extern "C" void ZYT(float*, char*, int, char*, int, float*, float*, int*, int*, int*, int*, int*, int*, float*,
                    float*, float*, float*, float*, float*, float*, float*, float*, int*, char*, int, int*, float*,
                    float*, float*, char*, int, char*, int, int* IERR) {
  *IERR = 0;
}
