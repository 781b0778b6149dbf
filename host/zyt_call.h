// One ZYT request in the library's own form: every argument as the C API
// takes it, fixed-length blank-padded texts included, so that the outputs of
// one request can be passed back unchanged into the next (request modes 3-5).
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "zyt.h"

namespace zytcli {

constexpr int kLineLen = ZYT_LINE_LEN;
constexpr int kCodeLen = ZYT_CODE_LEN;
constexpr int kElemLen = ZYT_ELEM_LEN;
constexpr int kMaxComp = ZYT_MAX_COMP;
constexpr int kMsgLines = ZYT_MSG_LINES;
constexpr int kMsgLen = ZYT_MSG_LEN;

struct Miller {
  int h = 0, k = 0, l = 0;
};

struct ReflexOut {
  float qb = 0, xrh = 0, xid = 0, xiq = 0, xrh_phase = 0, xid_phase = 0, xiq_phase = 0;
};

struct ZytCall {
  float wave = 0;
  std::array<char, kLineLen> line{};
  std::array<char, kCodeLen> code{};
  float rho = 0;
  std::array<float, 6> lattice{};
  std::vector<Miller> hkl;
  int symmetry = 0;
  int mode = 0;
  float xr0 = 0, xi0 = 0;
  std::vector<ReflexOut> reflex;  // one per hkl, filled by Invoke
  int ncomp = 0;
  std::array<char, kElemLen * kMaxComp> elem{};
  std::array<int, kMaxComp> atoms{};
  std::array<float, kMaxComp> occup{};
  float poisson = 0;
  float edge_e = 0;
  std::array<char, kElemLen> edge_elem{};
  std::array<char, kMsgLen * kMsgLines> msg{};
  int ierr = 0;

  ZytCall();
};

// Blank-pads `value` into a fixed text; false if it does not fit.
bool PutText(char* dest, int len, std::string_view value);
template <std::size_t N>
bool PutText(std::array<char, N>& dest, std::string_view value) {
  return PutText(dest.data(), static_cast<int>(N), value);
}
// A fixed text without its trailing blanks (a leading NUL reads as blank).
std::string GetText(const char* src, int len);
template <std::size_t N>
std::string GetText(const std::array<char, N>& src) {
  return GetText(src.data(), static_cast<int>(N));
}
std::string ElemName(const ZytCall& c, int i);
bool PutElem(ZytCall& c, int i, std::string_view value);

// Runs ZYT on the call; resizes the reflection outputs to the hkl list.
void Invoke(ZytCall& c);

// Message lines as a person reads them: trailing blanks cut, blank lines
// inside the block kept, trailing blank lines dropped.
std::vector<std::string> MessageBlock(const char* lines, int count, int len);
std::vector<std::string> MessageBlock(const ZytCall& c);

}  // namespace zytcli
