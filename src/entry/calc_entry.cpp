// The exported calculation entry: copies the exchange block in, runs the
// driver and copies everything back, whatever happened in between. Nothing
// thrown inside the library crosses this function.
#include <cstring>
#include <tuple>

#include "calc/finite.h"
#include "calc/zyt1.h"
#include "core/error_codes.h"
#include "core/state.h"
#include "serve/message.h"
#include "serve/stop.h"
#include "zyt.h"

namespace {

using zyt::kMaxComp;
using zyt::kMsgLines;
using zyt::kMsgWidth;

constexpr int kLineLen = ZYT_LINE_LEN, kElemLen = ZYT_ELEM_LEN;

// The lengths the header promises its callers are the ones the state holds.
static_assert(sizeof(zyt::CalcState::Line) == ZYT_LINE_LEN && sizeof(zyt::CalcState::EdgeElem) == ZYT_ELEM_LEN);
static_assert(zyt::kCodeLen == ZYT_CODE_LEN && kMaxComp == ZYT_MAX_COMP);
static_assert(kMsgLines == ZYT_MSG_LINES && kMsgWidth == ZYT_MSG_LEN);
// The limits of coord.zyt that the header states for hosts.
static_assert(zyt::kMaxPos == ZYT_MAX_POSITIONS && std::tuple_size_v<decltype(zyt::CoordIndex::Names)> == ZYT_MAX_STRUCTURES);

void CopyIn(const char* Line, const int* nComp, const char* Elem, const int* nAtoms, const float* Occup,
            const float* Poisson, const float* EdgeE, const char* EdgeElem) {
  zyt::CalcState& st = zyt::State();
  std::memcpy(st.Line.data(), Line, kLineLen);
  st.nComp = *nComp;
  for (int i = 0; i < kMaxComp; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    std::memcpy(st.Elem[ii].data(), Elem + i * kElemLen, kElemLen);
    st.nAtoms[ii] = nAtoms[i];
    st.Occup[ii] = Occup[i];
  }
  st.Poisson = *Poisson;
  st.EdgeE = *EdgeE;
  std::memcpy(st.EdgeElem.data(), EdgeElem, kElemLen);
  // The caller's lines are written whole by CopyOut, which every request
  // that gets here reaches.
  zyt::BlankMessages();
}

void CopyOut(char* Line, int* nComp, char* Elem, int* nAtoms, float* Occup, float* Poisson, float* EdgeE,
             char* EdgeElem, char* MsgLines) {
  zyt::CalcState& st = zyt::State();
  std::memcpy(Line, st.Line.data(), kLineLen);
  *nComp = st.nComp;
  for (int i = 0; i < kMaxComp; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    std::memcpy(Elem + i * kElemLen, st.Elem[ii].data(), kElemLen);
    nAtoms[i] = st.nAtoms[ii];
    Occup[i] = st.Occup[ii];
  }
  *Poisson = st.Poisson;
  *EdgeE = st.EdgeE;
  std::memcpy(EdgeElem, st.EdgeElem.data(), kElemLen);
  if (const char* written = zyt::WrittenMessages())
    std::memcpy(MsgLines, written, kMsgLines * kMsgWidth);
  else
    std::memset(MsgLines, ' ', kMsgLines * kMsgWidth);
}

// A stop ends the request: its text goes on message line 1 and, when the
// error file can take it, into the error file.
void ReportStop(std::string_view text) {
  zyt::Messages()(1) = text;
  try {
    zyt::MESSAGE(1);
  } catch (...) {
    // A text MESSAGE refuses (such as the blank of a final message, whose
    // lines were filed already) is still on line 1.
  }
}

}  // namespace

extern "C" ZYT_EXPORT void ZYT_CALL ZYT(float* Wave, char* Line, int, char* Code, int, float* Rho, float* Lattice,
                                        int* nReflex, int* IH, int* IK, int* IL, int* Symmetry, int* Mode,
                                        float* QB, float* xr0, float* xi0, float* XrhMod, float* XidMod,
                                        float* XiqMod, float* XrhPhase, float* XidPhase, float* XiqPhase,
                                        int* nComp, char* Elem, int, int* nAtoms, float* Occup, float* Poisson,
                                        float* EdgeE, char* EdgeElem, int, char* MsgLines, int, int* IERR) {
  if (IERR == nullptr)
    return;
  // A missing address cannot be written through; the request is refused.
  const bool scalarsGiven = Wave && Line && Code && Rho && Lattice && nReflex && Symmetry && Mode && xr0 &&
                            xi0 && nComp && Elem && nAtoms && Occup && Poisson && EdgeE && EdgeElem && MsgLines;
  const bool arraysGiven =
      nReflex && (*nReflex < 1 || (IH && IK && IL && QB && XrhMod && XidMod && XiqMod && XrhPhase && XidPhase &&
                                   XiqPhase));
  if (!scalarsGiven || !arraysGiven) {
    if (MsgLines) {
      std::memset(MsgLines, ' ', kMsgLines * kMsgWidth);
      zyt::CopyText({MsgLines, kMsgWidth}, "ZYT: an argument address is missing (null)");
    }
    *IERR = zyt::kStopCode;
    return;
  }
  try {
    zyt::MessageControl& control = zyt::Control();
    if (control.BatchMode == 0)
      control.BatchMode = 1;
    static bool saved = false;
    zyt::EntryScope scope("Zyt_DLL", saved);
    if (control.RoutineDepth <= 1) {
      control.ErrorFile = "Zyt_DLL.err";
      zyt::DeleteErrorFile();
    }
    control.ErrorUnit = 255;
    CopyIn(Line, nComp, Elem, nAtoms, Occup, Poisson, EdgeE, EdgeElem);
    *IERR = zyt::kOk;
    try {
      const zyt::ReflexOutputs out{QB, XrhMod, XidMod, XiqMod, XrhPhase, XidPhase, XiqPhase};
      if (zyt::ArgumentsFinite(*Wave, *Rho, Lattice, *IERR)) {
        zyt::Zyt1(Lattice, *Wave, Code, *Rho, *nReflex, IH, IK, IL, *Symmetry, *Mode, out, *xr0, *xi0, *IERR);
        if (*IERR == zyt::kOk)
          zyt::ResultsFinite(*nReflex, out, *xr0, *xi0, *Wave, *Rho, Lattice, *IERR);
      } else if (*Mode == -1) {
        // The reload still takes place on the next request, and -1 comes
        // back as 0, as for every other request.
        zyt::ReloadStructures(zyt::State());
        *Mode = 0;
      }
    } catch (const zyt::StopRequest& stop) {
      ReportStop(stop.text.view());
      *IERR = zyt::kStopCode;
    } catch (...) {
      ReportStop("ZYT: internal error");
      *IERR = zyt::kStopCode;
    }
    CopyOut(Line, nComp, Elem, nAtoms, Occup, Poisson, EdgeE, EdgeElem, MsgLines);
  } catch (...) {
    *IERR = zyt::kStopCode;
  }
}
