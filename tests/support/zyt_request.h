// The arguments of one ZYT call in fixed arrays, kept between calls as a
// host keeps them: modes 3 to 5 take back what the previous request
// returned. Calling allocates nothing here, so what a request costs in time
// or in allocations is the library's alone. Shared by the allocation test
// and the request benchmarks; the other tests use CalcCall (calc_call.h),
// whose strings and vectors would allocate in the very calls counted here.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "zyt.h"

namespace zyt_test {

struct ZytRequest {
  static constexpr int kMax = 10;
  float wave = 0, rho = 0, lattice[6] = {};
  char line[6], code[20];
  int nReflex = 0, ih[kMax] = {}, ik[kMax] = {}, il[kMax] = {};
  int symmetry = 0, mode = 0;
  float qb[kMax] = {}, xr0 = 0, xi0 = 0;
  float xrh[kMax] = {}, xid[kMax] = {}, xiq[kMax] = {}, prh[kMax] = {}, pid[kMax] = {}, piq[kMax] = {};
  int nComp = 0, nAtoms[10] = {};
  char elem[40];
  float occup[10] = {}, poisson = 0, edgeE = 0;
  char edgeElem[4];
  char msg[20 * 80];
  int ierr = 0;

  ZytRequest(const char* material, const char* lineName) {
    Pad(code, material);
    Pad(line, lineName);
    std::memset(elem, ' ', sizeof elem);
    std::memset(edgeElem, ' ', sizeof edgeElem);
  }
  template <std::size_t N>
  static void Pad(char (&dst)[N], const char* src) {
    std::memset(dst, ' ', N);
    std::memcpy(dst, src, std::min(std::strlen(src), N));
  }
  // Up to kMax reflections, each indexable as [0], [1], [2].
  template <typename Range>
  void reflections(const Range& hkl) {
    nReflex = 0;
    for (const auto& r : hkl) {
      ih[nReflex] = r[0];
      ik[nReflex] = r[1];
      il[nReflex] = r[2];
      ++nReflex;
    }
  }
  void reflections(std::initializer_list<std::array<int, 3>> hkl) { reflections<decltype(hkl)>(hkl); }
  // The first message line.
  std::string message() const { return std::string(msg, 80); }
  int call() {
    ZYT(&wave, line, 6, code, 20, &rho, lattice, &nReflex, ih, ik, il, &symmetry, &mode, qb, &xr0, &xi0, xrh,
        xid, xiq, prh, pid, piq, &nComp, elem, 4, nAtoms, occup, &poisson, &edgeE, edgeElem, 4, msg, 80, &ierr);
    return ierr;
  }
};

}  // namespace zyt_test
