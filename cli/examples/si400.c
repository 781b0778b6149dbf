/* A plain C host of libzyt: silicon, reflection 400, at the Cu-Ka1 line.
 * Prints the library's outputs one per line as "name value", with the
 * floats in full (%.9g), so that other hosts can be checked against it. */
#include <stdio.h>
#include <string.h>

#include "zyt.h"

int main(void) {
  float wave = 0, rho = 0, lattice[6] = {0};
  char line[6], code[20], elem[10 * 4], edge_elem[4], msg[20 * 80];
  int n_reflex = 1, ih = 4, ik = 0, il = 0, symmetry = 0, mode = 0, n_comp = 0, ierr = 0;
  int n_atoms[10] = {0};
  float occup[10] = {0}, poisson = 0, edge_e = 0;
  float qb, xr0, xi0, xrh, xid, xiq, prh, pid, piq;
  int i;

  /* Texts are blank-padded to their fixed lengths, not NUL-terminated. */
  memset(line, ' ', sizeof line);
  memcpy(line, "Cu-Ka1", 6);
  memset(code, ' ', sizeof code);
  memcpy(code, "Si", 2);
  memset(elem, ' ', sizeof elem);
  memset(edge_elem, ' ', sizeof edge_elem);
  memset(msg, ' ', sizeof msg);

  ZYT(&wave, line, 6, code, 20, &rho, lattice, &n_reflex, &ih, &ik, &il, &symmetry, &mode, &qb,
      &xr0, &xi0, &xrh, &xid, &xiq, &prh, &pid, &piq, &n_comp, elem, 4, n_atoms, occup, &poisson,
      &edge_e, edge_elem, 4, msg, 80, &ierr);

  if (ierr != 0) {
    for (i = 0; i < 20; ++i) {
      int n = 80;
      while (n > 0 && msg[i * 80 + n - 1] == ' ') --n;
      fprintf(stderr, "%.*s\n", n, msg + i * 80);
    }
    fprintf(stderr, "error code %d\n", ierr);
    return 1;
  }
  printf("wavelength %.9g\nsymmetry %d\ndensity %.9g\n", wave, symmetry, rho);
  printf("lattice_a %.9g\nxr0 %.9g\nxi0 %.9g\nedge_energy %.9g\n", lattice[0], xr0, xi0, edge_e);
  printf("bragg_angle %.9g\nxrh_mod %.9g\nxrh_phase %.9g\n", qb, xrh, prh);
  printf("xid_mod %.9g\nxid_phase %.9g\nxiq_mod %.9g\nxiq_phase %.9g\n", xid, pid, xiq, piq);
  return 0;
}
