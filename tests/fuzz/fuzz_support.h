// Shared pieces of the fuzz targets: a line-based text form of ZYT and
// ZYT_LIST requests (readable seeds and crash inputs), the calls with buffers
// sized exactly as the host contract says (so any access beyond them is an
// AddressSanitizer report), the checks every answer must pass, and a private
// database directory that the library finds through "ZYT".
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "serve/message.h"

namespace zyt_fuzz {

// Ends the run with a report libFuzzer records as a crash.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Splits at LF; a CR before it stays part of the line.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size())
        out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Numbers: any text strtof/strtoll accept, "nan", "inf" and overflow
// included; integers wrap to 32 bits so every bit pattern is reachable.
inline float ParseFloat(std::string_view& s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  std::string tok(s.substr(0, std::min(s.find(' '), s.size())));
  s.remove_prefix(tok.size());
  return std::strtof(tok.c_str(), nullptr);
}
inline int ParseInt(std::string_view& s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  std::string tok(s.substr(0, std::min(s.find(' '), s.size())));
  s.remove_prefix(tok.size());
  return static_cast<int>(static_cast<std::uint32_t>(std::strtoull(tok.c_str(), nullptr, 0)));
}
// A text field: everything after the key's blank, cut or blank-padded.
inline void SetText(std::string& dst, std::string_view value) {
  std::size_t n = std::min(dst.size(), value.size());
  std::fill(dst.begin(), dst.end(), ' ');
  std::copy_n(value.data(), n, dst.begin());
}

inline bool Key(std::string_view line, std::string_view key, std::string_view& rest) {
  if (line.size() < key.size() || line.substr(0, key.size()) != key)
    return false;
  rest = line.substr(key.size());
  if (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  return true;
}

constexpr int kMaxReflex = 64;  // bound of the arrays a fuzzed request gets

struct CalcRequest {
  float Wave = 1.5405f;
  std::string Line = std::string(6, ' ');
  std::string Code = std::string(20, ' ');
  float Rho = 0;
  float Lattice[6] = {};
  int nReflex = 0;
  std::vector<int> hkl;  // triples as given
  int Symmetry = 0, Mode = 0;
  int nComp = 0;
  std::string Elem = std::string(40, ' ');
  int nAtoms[10] = {};
  float Occup[10] = {};
  float Poisson = 0, EdgeE = 0;
  std::string EdgeElem = std::string(4, ' ');
  std::string MsgIn;  // first message line given by the caller
};

// One request per block; blocks are separated by a line "---".
//   wave F | line TEXT | code TEXT | rho F | lat F F F F F F | n INT |
//   hkl H K L | sym INT | mode INT | ncomp INT | elem I TEXT |
//   natoms I INT | occup I F | poisson F | edge F | edgeelem TEXT | msg TEXT
inline std::vector<CalcRequest> ParseCalcRequests(std::string_view text, std::size_t maxRequests) {
  std::vector<CalcRequest> out(1);
  for (std::string_view line : SplitLines(text)) {
    std::string_view v;
    CalcRequest& r = out.back();
    if (line == "---") {
      if (out.size() >= maxRequests)
        break;
      out.emplace_back();
    } else if (Key(line, "wave", v)) {
      r.Wave = ParseFloat(v);
    } else if (Key(line, "line", v)) {
      SetText(r.Line, v);
    } else if (Key(line, "code", v)) {
      SetText(r.Code, v);
    } else if (Key(line, "rho", v)) {
      r.Rho = ParseFloat(v);
    } else if (Key(line, "lat", v)) {
      for (float& a : r.Lattice)
        a = ParseFloat(v);
    } else if (Key(line, "n", v)) {
      r.nReflex = std::min(ParseInt(v), kMaxReflex);
    } else if (Key(line, "hkl", v)) {
      for (int i = 0; i < 3; ++i)
        r.hkl.push_back(ParseInt(v));
    } else if (Key(line, "sym", v)) {
      r.Symmetry = ParseInt(v);
    } else if (Key(line, "mode", v)) {
      r.Mode = ParseInt(v);
    } else if (Key(line, "ncomp", v)) {
      r.nComp = ParseInt(v);
    } else if (Key(line, "elem", v)) {
      const int i = ParseInt(v);
      if (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
      if (i >= 0 && i < 10) {
        std::string e(4, ' ');
        SetText(e, v);
        std::copy(e.begin(), e.end(), r.Elem.begin() + 4 * i);
      }
    } else if (Key(line, "natoms", v)) {
      const int i = ParseInt(v);
      if (i >= 0 && i < 10)
        r.nAtoms[i] = ParseInt(v);
    } else if (Key(line, "occup", v)) {
      const int i = ParseInt(v);
      if (i >= 0 && i < 10)
        r.Occup[i] = ParseFloat(v);
    } else if (Key(line, "poisson", v)) {
      r.Poisson = ParseFloat(v);
    } else if (Key(line, "edgeelem", v)) {
      SetText(r.EdgeElem, v);
    } else if (Key(line, "edge", v)) {
      r.EdgeE = ParseFloat(v);
    } else if (Key(line, "msg", v)) {
      r.MsgIn = std::string(v.substr(0, 80));
    }
  }
  return out;
}

template <typename T>
bool AllFinite(const std::vector<T>& v) {
  return std::all_of(v.begin(), v.end(), [](T x) { return std::isfinite(x); });
}

// The answer of one ZYT call, with every array exactly nReflex long.
struct CalcAnswer {
  int ierr = 0;
  std::string msg;
};

template <typename ZytFn>
CalcAnswer CallZyt(ZytFn zyt, CalcRequest& r) {
  const std::size_t n = static_cast<std::size_t>(std::max(r.nReflex, 0));
  std::vector<int> ih(n), ik(n), il(n);
  for (std::size_t j = 0; j < n; ++j) {
    if (r.hkl.empty())
      break;
    const std::size_t t = (3 * j) % r.hkl.size();
    ih[j] = r.hkl[t];
    ik[j] = r.hkl[(t + 1) % r.hkl.size()];
    il[j] = r.hkl[(t + 2) % r.hkl.size()];
  }
  std::vector<float> qb(n), xrh(n), xid(n), xiq(n), prh(n), pid(n), piq(n);
  float xr0 = 0, xi0 = 0;
  CalcAnswer a;
  a.msg.assign(20 * 80, ' ');
  std::copy_n(r.MsgIn.data(), r.MsgIn.size(), a.msg.data());
  a.ierr = -12345;
  zyt(&r.Wave, r.Line.data(), 6, r.Code.data(), 20, &r.Rho, r.Lattice, &r.nReflex, ih.data(), ik.data(),
      il.data(), &r.Symmetry, &r.Mode, qb.data(), &xr0, &xi0, xrh.data(), xid.data(), xiq.data(), prh.data(),
      pid.data(), piq.data(), &r.nComp, r.Elem.data(), 4, r.nAtoms, r.Occup, &r.Poisson, &r.EdgeE,
      r.EdgeElem.data(), 4, a.msg.data(), 80, &a.ierr);
  if (a.ierr == -12345)
    Fail("IERR not set");
  if (std::getenv("ZYT_FUZZ_VERBOSE"))
    std::fprintf(stderr, "ZYT %.20s -> %d | %.80s | %.80s\n", r.Code.c_str(), a.ierr, a.msg.c_str(),
                 a.msg.c_str() + 160);
  if (a.msg.compare(0, 19, "ZYT: internal error") == 0)
    Fail("internal error", a.msg.substr(0, 80));
  if (a.ierr == 0) {
    // Success promises numbers a host can use.
    bool finite = std::isfinite(xr0) && std::isfinite(xi0) && std::isfinite(r.Wave) && std::isfinite(r.Rho) &&
                  AllFinite(qb) && AllFinite(xrh) && AllFinite(xid) && AllFinite(xiq) && AllFinite(prh) &&
                  AllFinite(pid) && AllFinite(piq);
    for (float x : r.Lattice)
      finite = finite && std::isfinite(x);
    if (!finite)
      Fail("success with a number that is not finite", r.Code);
  }
  return a;
}

struct ListRequestArgs {
  std::vector<char> file = {'c', 'o', 'o', 'r', 'd'};
  int x = 0, f = 0, c = 0;
  int len = 20, max = 10;
};

//   file TEXT | keys X F C | names LEN MAX ; blocks separated by "---"
inline std::vector<ListRequestArgs> ParseListRequests(std::string_view text, std::size_t maxRequests) {
  std::vector<ListRequestArgs> out(1);
  for (std::string_view line : SplitLines(text)) {
    std::string_view v;
    ListRequestArgs& r = out.back();
    if (line == "---") {
      if (out.size() >= maxRequests)
        break;
      out.emplace_back();
    } else if (Key(line, "file", v)) {
      r.file.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(v.size(), 40)));
    } else if (Key(line, "keys", v)) {
      r.x = ParseInt(v);
      r.f = ParseInt(v);
      r.c = ParseInt(v);
    } else if (Key(line, "names", v)) {
      r.len = ParseInt(v);
      r.max = ParseInt(v);
    }
  }
  return out;
}

template <typename ListFn>
int CallList(ListFn list, ListRequestArgs& r) {
  // Names holds MaxNames elements of NamesLen characters. Both are bounded
  // (beyond what the lister accepts) so that the buffer the host would have
  // to supply stays small.
  int max = std::min(r.max, 400);
  r.len = std::min(r.len, 64);
  const std::size_t bytes = static_cast<std::size_t>(std::max(max, 0)) * static_cast<std::size_t>(std::max(r.len, 0));
  std::vector<char> names(bytes, '?');
  int count = -777, ierr = -12345;
  list(r.file.data(), static_cast<int>(r.file.size()), &r.x, &r.f, &r.c, names.data(), r.len, &max, &count, &ierr);
  if (ierr == -12345)
    Fail("IERR not set");
  if (std::getenv("ZYT_FUZZ_VERBOSE"))
    std::fprintf(stderr, "ZYT_LIST %.*s -> %d, %d names\n", static_cast<int>(r.file.size()), r.file.data(), ierr,
                 count);
  return ierr;
}

// A private directory under /tmp, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/zytfuzz-XXXXXX";
    if (!mkdtemp(tmpl))
      Fail("mkdtemp");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view content) const {
    std::FILE* f = std::fopen(file(name).c_str(), "wb");
    if (!f)
      Fail("cannot write", name);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  void remove(std::string_view name) const { std::remove(file(name).c_str()); }

 private:
  std::string path_;
};

// Database sections of a fuzz input: "@@coord", "@@atom", "@@wave",
// "@@group" start the contents of that file, "@@req" the requests. A file
// without a section is not there at all.
struct DbInput {
  std::string_view coord, atom, wave, group, req;
  bool hasCoord = false, hasAtom = false, hasWave = false, hasGroup = false;
};

inline DbInput SplitDbInput(std::string_view text) {
  DbInput in;
  std::string_view* current = &in.req;
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    if (current)
      *current = text.substr(start, end - start);
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    std::string_view* next = nullptr;
    if (line == "@@coord")
      next = &in.coord, in.hasCoord = true;
    else if (line == "@@atom")
      next = &in.atom, in.hasAtom = true;
    else if (line == "@@wave")
      next = &in.wave, in.hasWave = true;
    else if (line == "@@group")
      next = &in.group, in.hasGroup = true;
    else if (line == "@@req")
      next = &in.req;
    if (next) {
      close(pos);
      current = next;
      start = std::min(end + 1, text.size());
    }
    if (end == text.size())
      break;
    pos = end + 1;
  }
  close(text.size());
  return in;
}

inline void WriteDb(const ScratchDir& dir, const DbInput& in) {
  auto put = [&](bool has, std::string_view name, std::string_view content) {
    if (has)
      dir.write(name, content);
    else
      dir.remove(name);
  };
  put(in.hasCoord, "coord.zyt", in.coord);
  put(in.hasAtom, "atom.zyt", in.atom);
  put(in.hasWave, "wave.zyt", in.wave);
  put(in.hasGroup, "group.zyt", in.group);
}

// The process's private database directory, made on the first call; "ZYT"
// points the library at it.
inline const ScratchDir& PrivateDatabase() {
  static const ScratchDir dir;
  [[maybe_unused]] static const bool named = setenv("ZYT", dir.path().c_str(), 1) == 0;
  return dir;
}

// The message lines and the routine-name stack as a freshly loaded library
// has them.
inline void ResetMessages() {
  zyt::Control() = zyt::MessageControl{};
  zyt::Messages().clear();
}

// Every entry leaves the routine-name stack where it found it.
inline void CheckRoutineDepth() {
  if (zyt::Control().RoutineDepth != 0)
    Fail("routine-name stack not back at depth 0");
}

// The ZYT requests of an input, one after the other.
template <typename ZytFn>
void RunCalcRequests(ZytFn zyt, std::string_view text, std::size_t maxRequests) {
  for (auto& r : ParseCalcRequests(text, maxRequests)) {
    CallZyt(zyt, r);
    CheckRoutineDepth();
  }
}

// The ZYT_LIST requests of an input, one after the other.
template <typename ListFn>
void RunListRequests(ListFn list, std::string_view text) {
  for (auto& r : ParseListRequests(text, 4)) {
    CallList(list, r);
    if (zyt::Messages()(1).view().substr(0, 24) == "ZYT_LIST: internal error")
      Fail("internal error");
    CheckRoutineDepth();
  }
}

// Copies the shipped database files into the directory.
inline void CopyShippedData(const ScratchDir& dir) {
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"})
    std::filesystem::copy_file(std::string(ZYT_DATA_DIR) + "/" + name, dir.file(name),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace zyt_fuzz
