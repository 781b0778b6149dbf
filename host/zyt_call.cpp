/*
 * Passes one request to the library and brings its answer back, converting between C++ strings and
 * fixed-length blank-padded texts. Invoke spreads the reflections over one array per quantity,
 * lets ZYT work directly on the other fields of the call, then gathers the reflections again.
 */
#include "zyt_call.h"

#include <algorithm>
#include <cstring>

#include "zyt.h"

namespace zytcli {

// The member initialisers leave the texts full of NULs; the library's form is blank-padded.
ZytCall::ZytCall() {
  line.fill(' ');
  code.fill(' ');
  elem.fill(' ');
  edge_elem.fill(' ');
  msg.fill(' ');
}

// The length is checked before anything is written, so dest is unchanged when false is returned.
bool PutText(char* dest, int len, std::string_view value) {
  if (static_cast<int>(value.size()) > len)
    return false;
  std::memset(dest, ' ', static_cast<std::size_t>(len));
  std::memcpy(dest, value.data(), value.size());
  return true;
}

std::string GetText(const char* src, int len) {
  if (len <= 0 || src[0] == '\0')
    return {};
  int n = len;
  while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\0'))
    --n;
  return std::string(src, static_cast<std::size_t>(n));
}

// Names lie end to end in slots of kElemLen characters; i is not checked and must be below
// kMaxComp.
std::string ElemName(const ZytCall& c, int i) { return GetText(c.elem.data() + i * kElemLen, kElemLen); }

bool PutElem(ZytCall& c, int i, std::string_view value) {
  return PutText(c.elem.data() + i * kElemLen, kElemLen, value);
}

void Invoke(ZytCall& c) {
  int n = static_cast<int>(c.hkl.size());
  c.reflex.resize(c.hkl.size());
  // The library wants arrays of at least one element even for zero order;
  // a few reflections, the common case, need no allocation.
  constexpr std::size_t kFew = 8;
  const std::size_t cap = std::max<std::size_t>(c.hkl.size(), 1);
  std::array<int, 3 * kFew> few_i{};
  std::array<float, 7 * kFew> few_f{};
  std::vector<int> many_i;
  std::vector<float> many_f;
  int* ix = few_i.data();
  float* fx = few_f.data();
  // cap is also the distance between columns. Ten reflections take 30 ints, with h from 0, k from
  // 10 and l from 20; none gives cap 1 while n still says 0.
  if (cap > kFew) {
    many_i.resize(3 * cap);
    many_f.resize(7 * cap);
    ix = many_i.data();
    fx = many_f.data();
  }
  int* ih = ix;
  int* ik = ix + cap;
  int* il = ix + 2 * cap;
  float* out[7];
  for (std::size_t k = 0; k < 7; ++k)
    out[k] = fx + k * cap;
  for (std::size_t j = 0; j < c.hkl.size(); ++j) {
    ih[j] = c.hkl[j].h;
    ik[j] = c.hkl[j].k;
    il[j] = c.hkl[j].l;
    const ReflexOut& r = c.reflex[j];
    // Moduli first, then phases: the field order of ReflexOut, on which the brace initialisation
    // after the call depends. Earlier values are passed in as well as read out.
    const float in[7] = {r.qb, r.xrh, r.xid, r.xiq, r.xrh_phase, r.xid_phase, r.xiq_phase};
    for (std::size_t k = 0; k < 7; ++k)
      out[k][j] = in[k];
  }
  ZYT(&c.wave, c.line.data(), kLineLen, c.code.data(), kCodeLen, &c.rho, c.lattice.data(), &n, ih, ik, il,
      &c.symmetry, &c.mode, out[0], &c.xr0, &c.xi0, out[1], out[2], out[3], out[4], out[5], out[6], &c.ncomp,
      c.elem.data(), kElemLen, c.atoms.data(), c.occup.data(), &c.poisson, &c.edge_e, c.edge_elem.data(), kElemLen,
      c.msg.data(), kMsgLen, &c.ierr);
  for (std::size_t j = 0; j < c.hkl.size(); ++j)
    c.reflex[j] = {out[0][j], out[1][j], out[2][j], out[3][j], out[4][j], out[5][j], out[6][j]};
}

std::vector<std::string> MessageBlock(const char* lines, int count, int len) {
  std::vector<std::string> out;
  // Most requests leave every line blank: find the last text first, a
  // whole line at a time where the line is all blanks.
  static const std::string blank(static_cast<std::size_t>(kMsgLen), ' ');
  // The quick comparison works only up to the length of blank; longer lines, or ones holding NULs,
  // go through the loop.
  auto is_blank = [&](const char* p) {
    if (len <= kMsgLen && std::memcmp(p, blank.data(), static_cast<std::size_t>(len)) == 0)
      return true;
    for (int k = 0; k < len; ++k)
      if (p[k] != ' ' && p[k] != '\0')
        return false;
    return true;
  };
  while (count > 0 && is_blank(lines + static_cast<std::ptrdiff_t>(count - 1) * len))
    --count;
  for (int i = 0; i < count; ++i) {
    const char* p = lines + static_cast<std::ptrdiff_t>(i) * len;
    int n = len;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
      --n;
    out.emplace_back(p, static_cast<std::size_t>(n));
  }
  while (!out.empty() && out.back().empty())
    out.pop_back();
  return out;
}

std::vector<std::string> MessageBlock(const ZytCall& c) { return MessageBlock(c.msg.data(), kMsgLines, kMsgLen); }

}  // namespace zytcli
