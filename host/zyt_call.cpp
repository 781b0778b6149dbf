#include "zyt_call.h"

#include <algorithm>
#include <cstring>

#include "zyt.h"

namespace zytcli {

ZytCall::ZytCall() {
  line.fill(' ');
  code.fill(' ');
  elem.fill(' ');
  edge_elem.fill(' ');
  msg.fill(' ');
}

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

std::string ElemName(const ZytCall& c, int i) { return GetText(c.elem.data() + i * kElemLen, kElemLen); }

bool PutElem(ZytCall& c, int i, std::string_view value) {
  return PutText(c.elem.data() + i * kElemLen, kElemLen, value);
}

void Invoke(ZytCall& c) {
  int n = static_cast<int>(c.hkl.size());
  c.reflex.resize(c.hkl.size());
  // The library wants arrays of at least one element even for zero order.
  std::size_t cap = std::max<std::size_t>(c.hkl.size(), 1);
  std::vector<int> ih(cap), ik(cap), il(cap);
  std::vector<float> qb(cap), xrh(cap), xid(cap), xiq(cap), prh(cap), pid(cap), piq(cap);
  for (std::size_t j = 0; j < c.hkl.size(); ++j) {
    ih[j] = c.hkl[j].h;
    ik[j] = c.hkl[j].k;
    il[j] = c.hkl[j].l;
    const ReflexOut& r = c.reflex[j];
    qb[j] = r.qb;
    xrh[j] = r.xrh;
    xid[j] = r.xid;
    xiq[j] = r.xiq;
    prh[j] = r.xrh_phase;
    pid[j] = r.xid_phase;
    piq[j] = r.xiq_phase;
  }
  ZYT(&c.wave, c.line.data(), kLineLen, c.code.data(), kCodeLen, &c.rho, c.lattice.data(), &n, ih.data(), ik.data(),
      il.data(), &c.symmetry, &c.mode, qb.data(), &c.xr0, &c.xi0, xrh.data(), xid.data(), xiq.data(), prh.data(),
      pid.data(), piq.data(), &c.ncomp, c.elem.data(), kElemLen, c.atoms.data(), c.occup.data(), &c.poisson, &c.edge_e,
      c.edge_elem.data(), kElemLen, c.msg.data(), kMsgLen, &c.ierr);
  for (std::size_t j = 0; j < c.hkl.size(); ++j)
    c.reflex[j] = {qb[j], xrh[j], xid[j], xiq[j], prh[j], pid[j], piq[j]};
}

std::vector<std::string> MessageBlock(const char* lines, int count, int len) {
  std::vector<std::string> out;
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
