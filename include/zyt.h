/* zyt: X-ray optical constants of crystals and other materials.
 *
 * Two shared libraries, one function each:
 *   libzyt       ZYT       one calculation request
 *   libzyt_list  ZYT_LIST  the names a database file holds
 *
 * Every argument is passed by address, except the text-length words, which
 * follow their text by value. Texts are blank-padded, not NUL-terminated; a
 * text whose first byte is NUL counts as blank. ZYT ignores its length words
 * and uses the fixed lengths given below (ZYT_LINE_LEN and the rest);
 * ZYT_LIST uses the element length of Names. The libraries are not re-entrant: calls into one library must not
 * overlap. Nothing here ends the calling process: every problem comes back as
 * IERR and message lines (80 characters each).
 */
#ifndef ZYT_H
#define ZYT_H

/* The version of the libraries, of this header and of the zyt program. */
#define ZYT_VERSION_MAJOR 0
#define ZYT_VERSION_MINOR 1
#define ZYT_VERSION_PATCH 0
#define ZYT_VERSION_STRING "0.1.0"

#if defined(_WIN32) && !defined(__x86_64__) && !defined(_M_X64)
#define ZYT_CALL __stdcall
#else
#define ZYT_CALL
#endif

#if defined(_WIN32)
/* The module-definition files name the exports with their decorated names. */
#define ZYT_EXPORT
#else
#define ZYT_EXPORT __attribute__((visibility("default")))
#endif

/* The fixed lengths of the texts and arrays of the arguments. */
#define ZYT_LINE_LEN 6   /* Line: an X-ray line name */
#define ZYT_CODE_LEN 20  /* Code: a material code or formula */
#define ZYT_ELEM_LEN 4   /* one element name of Elem, and EdgeElem */
#define ZYT_MAX_COMP 10  /* components: the texts of Elem, nAtoms, Occup */
#define ZYT_MSG_LINES 20 /* message lines of MsgLines */
#define ZYT_MSG_LEN 80   /* characters of one message line */
#define ZYT_NAME_LEN 32  /* the widest NamesLen that ZYT_LIST takes */

/* Limits of coord.zyt that the libraries read: atom positions of one
 * component, and entries of the structure index. */
#define ZYT_MAX_POSITIONS 20
#define ZYT_MAX_STRUCTURES 200

/* Request modes of Mode that hosts use. */
#define ZYT_MODE_RELOAD -1   /* reread coord.zyt, then as ZYT_MODE_NEW */
#define ZYT_MODE_NEW 0       /* a new material */
#define ZYT_MODE_NEW_WAVE 3  /* the previous material at a new wavelength */
#define ZYT_MODE_SAME_WAVE 5 /* the previous material and wavelength, new reflections */

/* Codes of IERR that the calculation sets itself. */
#define ZYT_ERR_ZERO_INDICES 1   /* a reflection's h, k and l are all 0 */
#define ZYT_ERR_SYMMETRY 3       /* the material's symmetry is not the one asked for */
#define ZYT_ERR_NO_REFLECTION 5  /* a reflection does not exist at this wavelength */
/* Code of ZYT_LIST's IERR: more names than MaxNames (NNames says more). */
#define ZYT_LIST_ERR_TOO_MANY 10

#ifdef __cplusplus
extern "C" {
#endif

/* One calculation request. Arrays marked [nReflex] must hold at least
 * max(nReflex, 0) elements.
 *   Wave      in/out  wavelength in Angstrom; <= 0 takes it from Line
 *   Line      in/out  X-ray line name of wave.zyt, 6 characters
 *   Code      in/out  material: structure code, element or chemical formula,
 *                     20 characters; a formula comes back without blanks
 *   Rho       in/out  density g/cm^3; required for a formula, computed for
 *                     a crystal
 *   Lattice   in/out  a, b, c (Angstrom), alpha, beta, gamma (degrees) [6];
 *                     zeros are filled from the databases
 *   nReflex   in      number of reflections; <= 0 for zero order only
 *   IH,IK,IL  in      Miller indices [nReflex]
 *   Symmetry  in/out  expected symmetry 1..8, or 0 for any; returns the
 *                     material's
 *   Mode      in/out  request mode -1..5 (-1 reloads coord.zyt, returns 0)
 *   QB        out     Bragg angle in degrees [nReflex]
 *   xr0, xi0  out     zero-order susceptibility, real and imaginary part
 *   XrhMod, XidMod, XiqMod        out  moduli of the real, dipole and
 *                                      quadrupole susceptibility [nReflex]
 *   XrhPhase, XidPhase, XiqPhase  out  their phases divided by pi [nReflex]
 *   nComp     in/out  number of components, at most 10
 *   Elem      in/out  element names, 10 texts of 4 characters
 *   nAtoms    in/out  atoms of each component per cell (formula unit) [10]
 *   Occup     in/out  site occupations, fraction or percent; 0 = not given
 *                     [10]
 *   Poisson   in/out  Poisson ratio (cubic materials only)
 *   EdgeE     out     energy (keV) of the absorption edge nearest the X-ray
 *                     energy
 *   EdgeElem  out     element owning that edge, 4 characters
 *   MsgLines  in/out  20 message lines of 80 characters; blank unless
 *                     something was reported
 *   IERR      out     0 success, > 0 failure, < 0 input missing
 */
ZYT_EXPORT void ZYT_CALL ZYT(float *Wave, char *Line, int LineLen, char *Code, int CodeLen,
                             float *Rho, float *Lattice, int *nReflex, int *IH, int *IK, int *IL,
                             int *Symmetry, int *Mode, float *QB, float *xr0, float *xi0,
                             float *XrhMod, float *XidMod, float *XiqMod,
                             float *XrhPhase, float *XidPhase, float *XiqPhase,
                             int *nComp, char *Elem, int ElemLen, int *nAtoms, float *Occup,
                             float *Poisson, float *EdgeE, char *EdgeElem, int EdgeElemLen,
                             char *MsgLines, int MsgLinesLen, int *IERR);

/* One listing request.
 *   DbFile    in   "coord.zyt", "atom.zyt", "wave.zyt" or "group.zyt"
 *                  (case-blind, 12 characters at most are looked at)
 *   Xkey, Fkey, Ckey  in  filters of coord.zyt: 0 off, 1 on
 *   Names     out  MaxNames texts of NamesLen characters each
 *   MaxNames  in   capacity of Names
 *   NNames    out  number of names found (may exceed MaxNames)
 *   IERR      out  0 success, otherwise the failure's code; the messages
 *                  are in Zyt_list.err in the current directory
 */
ZYT_EXPORT void ZYT_CALL ZYT_LIST(char *DbFile, int DbFileLen, int *Xkey, int *Fkey, int *Ckey,
                                  char *Names, int NamesLen, int *MaxNames, int *NNames, int *IERR);

#ifdef __cplusplus
}
#endif

#endif /* ZYT_H */
