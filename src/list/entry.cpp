// Placeholder until the listing entry lands.
#include "zyt.h"
extern "C" void ZYT_LIST(char*, int, int*, int*, int*, char*, int, int*, int* NNames, int* IERR) {
  *NNames = 0;
  *IERR = 0;
}
