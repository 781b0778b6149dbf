// Runs a fixed set of requests through the two shared libraries, loaded at
// run time by their exported names, and writes the results as text, or
// checks them against such a text written by another build (the Linux build
// writes it, the 32-bit Windows build under Wine checks it).
//
//   zyt_requests DIR --write FILE    (DIR holds the libraries)
//   zyt_requests DIR --check FILE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "calc_call.h"
#include "loaded_library.h"

namespace {

using zyt_test::CalcCall;
using zyt_test::ListCall;
using zyt_test::TrailingTrimmed;

// An export of a loaded library; the run ends when it is missing.
void* Symbol(const zyt_test::LoadedLibrary& lib, const std::string& path, const char* name) {
  if (!lib.loaded()) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    std::exit(2);
  }
  void* p = lib.symbol(name);
  if (!p) {
    std::fprintf(stderr, "no export %s in %s\n", name, path.c_str());
    std::exit(2);
  }
  return p;
}

// Database paths in messages name the directory of each build; keep the
// file name only.
std::string WithoutDirectory(std::string m) {
  std::size_t q = m.find('"');
  if (q == std::string::npos)
    return m;
  std::size_t end = m.find('"', q + 1);
  std::size_t sep = m.find_last_of("/\\:", end);
  if (end == std::string::npos || sep == std::string::npos || sep < q)
    return m;
  return m.substr(0, q + 1) + m.substr(sep + 1);
}

// One calculation of the run: the arguments that differ from blank or zero.
struct CalcCase {
  const char* name;
  float wave;
  const char* line;
  const char* code;
  float rho;
  std::vector<int> hkl;  // triples
  int symmetry = 0;
  int mode = 0;
  std::vector<float> lattice = std::vector<float>(6, 0.0f);
};

void RunCalc(zyt_test::CalcFn zyt, const CalcCase& cc, std::ostream& out) {
  CalcCall c(cc.code, cc.wave, cc.line);
  c.Rho = cc.rho;
  c.Symmetry = cc.symmetry;
  c.Mode = cc.mode;
  for (std::size_t i = 0; i < 6; ++i)
    c.Lattice[i] = cc.lattice[i];
  for (std::size_t i = 0; i + 2 < cc.hkl.size(); i += 3) {
    c.IH.push_back(cc.hkl[i]);
    c.IK.push_back(cc.hkl[i + 1]);
    c.IL.push_back(cc.hkl[i + 2]);
  }
  // Not blank, so that lines the library fails to blank would show.
  c.Msg.assign(c.Msg.size(), 'x');
  const int ierr = c.run(zyt);
  const int n = static_cast<int>(c.IH.size());
  out << "calc " << cc.name << "\n";
  out << "ierr " << ierr << "\n";
  out << "num wave " << c.Wave << "\nnum rho " << c.Rho << "\nnum xr0 " << c.xr0 << "\nnum xi0 " << c.xi0 << "\n";
  out << "num edge " << c.EdgeE << "\n";
  out << "text edgeElem " << TrailingTrimmed(c.EdgeElem) << "\ntext code " << TrailingTrimmed(c.Code) << "\n";
  out << "int symmetry " << c.Symmetry << "\nint mode " << c.Mode << "\nint ncomp " << c.nComp << "\n";
  for (std::size_t i = 0; i < 6; ++i)
    out << "num lattice" << i << " " << c.Lattice[i] << "\n";
  for (int i = 0; i < c.nComp && i < ZYT_MAX_COMP; ++i) {
    const auto u = static_cast<std::size_t>(i);
    out << "text elem" << i << " " << TrailingTrimmed(std::string_view(c.Elem).substr(u * ZYT_ELEM_LEN, ZYT_ELEM_LEN))
        << "\nint natoms" << i << " " << c.nAtoms[u] << "\n";
  }
  if (ierr == 0)
    for (int i = 0; i < n; ++i) {
      std::size_t u = static_cast<std::size_t>(i);
      out << "num qb" << i << " " << c.QB[u] << "\nnum xrh" << i << " " << c.XrhMod[u] << "\nnum xdh" << i << " "
          << c.XidMod[u] << "\nnum xqh" << i << " " << c.XiqMod[u] << "\n";
    }
  for (int i = 0; i < ZYT_MSG_LINES; ++i) {
    std::string m = WithoutDirectory(c.message(i + 1));
    if (!m.empty())
      out << "msg" << i << " " << m << "\n";
  }
}

void RunList(zyt_test::ListFn list, const char* file, int x, int f, int c, std::ostream& out) {
  ListCall l(zyt_test::Padded(file, 12), 20);
  l.xkey = x, l.fkey = f, l.ckey = c;
  l.max = 200;
  l.run(list);
  out << "list " << file << " " << x << f << c << "\nierr " << l.ierr << "\nint nnames " << l.count << "\n";
  for (int i = 0; i < l.count && i < l.max; ++i)
    out << "text name" << i << " " << l.name(i) << "\n";
}

void RunAll(const std::string& dir, std::ostream& out) {
#ifdef _WIN32
  const std::string calcPath = dir + "\\zyt.dll", listPath = dir + "\\zyt_list.dll";
  const char *calcName = "_ZYT@136", *listName = "_ZYT_LIST@40";
#else
  const std::string calcPath = dir + "/libzyt.so", listPath = dir + "/libzyt_list.so";
  const char *calcName = "ZYT", *listName = "ZYT_LIST";
#endif
  const zyt_test::LoadedLibrary calcLib(calcPath), listLib(listPath);
  auto zyt = reinterpret_cast<zyt_test::CalcFn>(Symbol(calcLib, calcPath, calcName));
  auto list = reinterpret_cast<zyt_test::ListFn>(Symbol(listLib, listPath, listName));
  out.precision(7);
  const CalcCase calcs[] = {
      {"si400", 0, "Cu-Ka1", "Si", 0, {4, 0, 0, 1, 1, 1, 2, 2, 0}},
      {"gaas-wave", 1.0f, "", "GaAs", 0, {0, 0, 4, 2, 0, 0}},
      {"formula", 0, "Mo-Ka1", "Al2O3", 3.97f, {}},
      {"formula-no-density", 0, "Mo-Ka1", "Al2O3", 0, {}},
      {"unknown-code", 0, "Cu-Ka1", "Xyzzy", 0, {}},
      {"unknown-line", 0, "Zz-Ka9", "Si", 0, {}},
      {"symmetry", 0, "Cu-Ka1", "Si", 0, {}, 2},
      {"zero-hkl", 0, "Cu-Ka1", "Si", 0, {0, 0, 0}},
      {"no-reflection", 0, "Cu-Ka1", "Si", 0, {20, 20, 20}},
      {"after-stop", 0, "Cu-Ka1", "Diamond", 0, {1, 1, 1}},
      {"mode3", 1.2f, "", "Si", 0, {4, 0, 0}, 0, 3},
      {"warning", 300.0f, "", "Ge", 0, {}},
  };
  for (const CalcCase& c : calcs)
    RunCalc(zyt, c, out);
  RunList(list, "coord", 0, 0, 0, out);
  RunList(list, "coord", 1, 0, 1, out);
  RunList(list, "coord", 0, 0, -1, out);
  RunList(list, "wave", 0, 0, 0, out);
  RunList(list, "atom", 1, 0, 0, out);
  RunList(list, "coord", 5, 0, 0, out);
  RunList(list, "nothing.zyt", 0, 0, 0, out);
}

bool Check(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  int lineno = 0;
  bool ok = true;
  while (true) {
    bool ge = static_cast<bool>(std::getline(e, le)), ga = static_cast<bool>(std::getline(a, la));
    ++lineno;
    if (!ge && !ga)
      break;
    if (ge != ga) {
      std::cerr << "line " << lineno << ": lengths differ\n";
      return false;
    }
    if (le == la)
      continue;
    // Numbers may differ in the last digits between compilers and platforms.
    if (le.rfind("num ", 0) == 0 && la.rfind("num ", 0) == 0) {
      std::istringstream se(le.substr(4)), sa(la.substr(4));
      std::string ke, ka;
      double ve = 0, va = 0;
      se >> ke >> ve;
      sa >> ka >> va;
      if (ke == ka && std::fabs(ve - va) <= 2e-5 * std::max(std::fabs(ve), 1e-30) + 1e-30)
        continue;
    }
    std::cerr << "line " << lineno << ":\n  expected: " << le << "\n  actual:   " << la << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zyt_requests DIR --write|--check FILE\n");
    return 2;
  }
  std::ostringstream out;
  RunAll(argv[1], out);
  std::string mode = argv[2];
  if (mode == "--write") {
    std::ofstream f(argv[3], std::ios::binary);
    f << out.str();
    return f ? 0 : 1;
  }
  std::ifstream f(argv[3], std::ios::binary);
  std::stringstream expected;
  expected << f.rdbuf();
  if (!f && expected.str().empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 2;
  }
  if (!Check(expected.str(), out.str()))
    return 1;
  std::printf("all requests agree\n");
  return 0;
}
