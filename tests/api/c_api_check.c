/* Silicon 400 at the Cu-Ka1 line of the fixture wave.zyt, end to end through
 * the C API: includes only zyt.h, links only libzyt. The database directory
 * comes from the environment variable ZYT. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "zyt.h"

/* Blanks all n characters before copying, so a short text ends in padding and a long one is cut.
   No NUL is stored, which is why the call passes each text's length. */
static void pad(char *dst, const char *src, size_t n) {
  size_t len = strlen(src);
  memset(dst, ' ', n);
  memcpy(dst, src, len < n ? len : n);
}

int main(void) {
  float wave = 0, rho = 0, lattice[6] = {0}, qb = 0, xr0 = 0, xi0 = 0;
  float xrh = 0, xid = 0, xiq = 0, prh = 0, pid = 0, piq = 0;
  float occup[ZYT_MAX_COMP] = {0}, poisson = 0, edge = 0;
  /* ierr starts at -1 so that a call that never sets it counts as a failure. */
  int n = 1, h = 4, k = 0, l = 0, symmetry = 0, mode = 0, ncomp = 0, ierr = -1;
  int natoms[ZYT_MAX_COMP] = {0};
  char line[ZYT_LINE_LEN], code[ZYT_CODE_LEN], elem[ZYT_ELEM_LEN * ZYT_MAX_COMP], edgeElem[ZYT_ELEM_LEN];
  char msg[ZYT_MSG_LINES * ZYT_MSG_LEN];
  const double a = 5.4309, lambda = 1.540562, pi = 3.14159265358979;
  double expected;
  int i;

  pad(line, "Cu-Ka1", sizeof line);
  pad(code, "Silicon", sizeof code);
  memset(elem, ' ', sizeof elem);
  memset(edgeElem, ' ', sizeof edgeElem);
  memset(msg, ' ', sizeof msg);
  ZYT(&wave, line, ZYT_LINE_LEN, code, ZYT_CODE_LEN, &rho, lattice, &n, &h, &k, &l, &symmetry, &mode, &qb,
      &xr0, &xi0, &xrh, &xid, &xiq, &prh, &pid, &piq, &ncomp, elem, ZYT_ELEM_LEN, natoms, occup, &poisson,
      &edge, edgeElem, ZYT_ELEM_LEN, msg, ZYT_MSG_LEN, &ierr);
  if (ierr != 0) {
    /* The precision bounds the print to the first message line, since msg has no terminating NUL. */
    fprintf(stderr, "IERR %d: %.*s\n", ierr, ZYT_MSG_LEN, msg);
    return 1;
  }
  /* Bragg's law for a cubic cell, in degrees: sin = lambda * sqrt(16 + 0 + 0) / (2a) = 0.5673,
     about 34.56. */
  expected = asin(lambda * 4 / (2 * a)) * 180 / pi;
  printf("Si 400 at %.6f A: QB %.4f  xr0 %.5g  xi0 %.5g  |xrh| %.5g  |xih| %.5g\n", wave, qb, xr0, xi0, xrh,
         xid);
  /* wave went in as 0, so a match shows it was filled from the line name. */
  if (fabs(wave - lambda) > 1e-6 || fabs(qb - expected) > 1e-3 || symmetry != 1 || ncomp != 1 ||
      natoms[0] != 8 || memcmp(elem, "Si  ", 4) != 0) {
    fprintf(stderr, "unexpected result (QB expected %.4f)\n", expected);
    return 1;
  }
  /* Written as negated comparisons, the sign tests also reject NaN. The density is cell mass over
     cell volume, with 1e24 turning cubic angstroms into cubic centimetres: about 2.329. */
  if (!(xr0 < 0) || !(xi0 > 0) || !(xrh > 0) || !(xid > 0) || xiq != 0 || fabs(prh - 1) > 1e-6 ||
      fabs(rho - 8 * 28.0855 / 6.0221367e23 * 1e24 / (a * a * a)) > 1e-4) {
    fprintf(stderr, "unexpected susceptibilities\n");
    return 1;
  }
  for (i = 0; i < ZYT_MSG_LINES * ZYT_MSG_LEN; ++i)
    if (msg[i] != ' ') {
      fprintf(stderr, "message lines not blank\n");
      return 1;
    }
  return 0;
}
