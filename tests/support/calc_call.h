// One ZYT or ZYT_LIST request of the tests, with every argument of the C API
// under the name zyt.h gives it. The records own their buffers, sized as the
// host contract asks; the outputs of one request pass back unchanged into the
// next (request modes 3 to 5). Header-only and free of the rest of the
// support, so that the request runner of the Windows build uses it too. The
// allocation test keeps its own allocation-free record (zyt_request.h).
#pragma once
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zyt.h"

namespace zyt_test {

using CalcFn = decltype(&ZYT);
using ListFn = decltype(&ZYT_LIST);

// Blank-padded text of exactly n characters.
inline std::string Padded(std::string_view s, std::size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}
inline std::string TrailingTrimmed(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

struct CalcCall {
  float Wave = 0;
  std::string Line = Padded("", ZYT_LINE_LEN);
  std::string Code = Padded("", ZYT_CODE_LEN);
  float Rho = 0;
  std::array<float, 6> Lattice{};
  std::vector<int> IH, IK, IL;
  int Symmetry = 0, Mode = 0;
  std::vector<float> QB, XrhMod, XidMod, XiqMod, XrhPhase, XidPhase, XiqPhase;
  float xr0 = 0, xi0 = 0;
  int nComp = 0;
  std::string Elem = Padded("", ZYT_ELEM_LEN * ZYT_MAX_COMP);
  std::array<int, ZYT_MAX_COMP> nAtoms{};
  std::array<float, ZYT_MAX_COMP> Occup{};
  float Poisson = 0, EdgeE = 0;
  std::string EdgeElem = Padded("", ZYT_ELEM_LEN);
  std::string Msg = std::string(ZYT_MSG_LINES * ZYT_MSG_LEN, ' ');
  int IERR = -999;

  CalcCall(std::string_view code, float wave, std::string_view line = "")
      : Wave(wave), Line(Padded(line, ZYT_LINE_LEN)), Code(Padded(code, ZYT_CODE_LEN)) {}
  CalcCall& lineName(std::string_view name) {
    Line = Padded(name, ZYT_LINE_LEN);
    return *this;
  }
  CalcCall& reflections(std::initializer_list<std::array<int, 3>> hkl) {
    IH.clear(), IK.clear(), IL.clear();
    for (const auto& r : hkl)
      IH.push_back(r[0]), IK.push_back(r[1]), IL.push_back(r[2]);
    return *this;
  }
  // Runs the request; the reflection outputs start as -7 so untouched ones show.
  int run(CalcFn zyt = &ZYT) {
    int n = static_cast<int>(IH.size());
    for (auto* v : {&QB, &XrhMod, &XidMod, &XiqMod, &XrhPhase, &XidPhase, &XiqPhase})
      v->assign(IH.size(), -7.0f);
    zyt(&Wave, Line.data(), ZYT_LINE_LEN, Code.data(), ZYT_CODE_LEN, &Rho, Lattice.data(), &n, IH.data(),
        IK.data(), IL.data(), &Symmetry, &Mode, QB.data(), &xr0, &xi0, XrhMod.data(), XidMod.data(), XiqMod.data(),
        XrhPhase.data(), XidPhase.data(), XiqPhase.data(), &nComp, Elem.data(), ZYT_ELEM_LEN, nAtoms.data(),
        Occup.data(), &Poisson, &EdgeE, EdgeElem.data(), ZYT_ELEM_LEN, Msg.data(), ZYT_MSG_LEN, &IERR);
    return IERR;
  }
  // Message line i (1-based), trailing blanks removed.
  std::string message(int i) const {
    return TrailingTrimmed(std::string_view(Msg).substr(static_cast<std::size_t>(i - 1) * ZYT_MSG_LEN, ZYT_MSG_LEN));
  }
  // The message lines, trailing blank lines dropped.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (int i = 1; i <= ZYT_MSG_LINES; ++i)
      lines.push_back(message(i));
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();
    return lines;
  }
  // The next request of modes 3 to 5 passes back what this one returned.
  CalcCall next(int mode, float wave) const {
    CalcCall r = *this;
    r.Mode = mode;
    r.Wave = wave;
    r.Msg.assign(Msg.size(), ' ');
    r.IERR = -999;
    return r;
  }
};

struct ListCall {
  std::string file;
  int xkey = 0, fkey = 0, ckey = 0;
  int len = 20, max = 300;
  std::string names;
  int count = -1, ierr = -999;

  explicit ListCall(std::string_view f, int width = 20) : file(f), len(width) {}
  int run(ListFn list = &ZYT_LIST) {
    names.assign(static_cast<std::size_t>(len) * static_cast<std::size_t>(std::max(max, 0)), ' ');
    list(file.data(), static_cast<int>(file.size()), &xkey, &fkey, &ckey, names.data(), len, &max, &count, &ierr);
    return ierr;
  }
  // Name i (0-based), trailing blanks removed.
  std::string name(int i) const {
    return TrailingTrimmed(std::string_view(names).substr(static_cast<std::size_t>(i) * static_cast<std::size_t>(len),
                                                          static_cast<std::size_t>(len)));
  }
};

}  // namespace zyt_test
