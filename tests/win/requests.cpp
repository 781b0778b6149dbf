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

#ifdef _WIN32
#include <windows.h>
#define ZYT_STDCALL __stdcall
#else
#include <dlfcn.h>
#define ZYT_STDCALL
#endif

using ZytFn = void(ZYT_STDCALL*)(float*, char*, int, char*, int, float*, float*, int*, int*, int*, int*, int*, int*,
                                 float*, float*, float*, float*, float*, float*, float*, float*, float*, int*, char*,
                                 int, int*, float*, float*, float*, char*, int, char*, int, int*);
using ListFn = void(ZYT_STDCALL*)(char*, int, int*, int*, int*, char*, int, int*, int*, int*);

namespace {

void* LoadSymbol(const std::string& lib, const char* name) {
#ifdef _WIN32
  HMODULE h = LoadLibraryA(lib.c_str());
  if (!h) {
    std::fprintf(stderr, "cannot load %s\n", lib.c_str());
    std::exit(2);
  }
  void* p = reinterpret_cast<void*>(GetProcAddress(h, name));
#else
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
    std::exit(2);
  }
  void* p = dlsym(h, name);
#endif
  if (!p) {
    std::fprintf(stderr, "no export %s in %s\n", name, lib.c_str());
    std::exit(2);
  }
  return p;
}

std::string Trim(const char* s, int n) {
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return std::string(s, static_cast<std::size_t>(n));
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

struct Calc {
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

void Pad(char* dst, const char* src, std::size_t n) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, src, std::min(n, std::strlen(src)));
}

void RunCalc(ZytFn zyt, const Calc& c, std::ostream& out) {
  float wave = c.wave, rho = c.rho, xr0 = 0, xi0 = 0, poisson = 0, edge = 0;
  char line[6], code[20], elem[40], edgeElem[4], msg[1600];
  Pad(line, c.line, 6);
  Pad(code, c.code, 20);
  std::memset(elem, ' ', sizeof elem);
  std::memset(edgeElem, ' ', sizeof edgeElem);
  std::memset(msg, 'x', sizeof msg);
  float lattice[6];
  for (int i = 0; i < 6; ++i)
    lattice[i] = c.lattice[static_cast<std::size_t>(i)];
  int n = static_cast<int>(c.hkl.size() / 3);
  std::vector<int> h(static_cast<std::size_t>(n) + 1), k(h), l(h);
  for (int i = 0; i < n; ++i) {
    h[static_cast<std::size_t>(i)] = c.hkl[static_cast<std::size_t>(3 * i)];
    k[static_cast<std::size_t>(i)] = c.hkl[static_cast<std::size_t>(3 * i + 1)];
    l[static_cast<std::size_t>(i)] = c.hkl[static_cast<std::size_t>(3 * i + 2)];
  }
  std::vector<float> qb(h.size()), rm(h.size()), dm(h.size()), qm(h.size()), rp(h.size()), dp(h.size()), qp(h.size());
  int sym = c.symmetry, mode = c.mode, ncomp = 0, ierr = -999;
  int natoms[10] = {};
  float occ[10] = {};
  zyt(&wave, line, 6, code, 20, &rho, lattice, &n, h.data(), k.data(), l.data(), &sym, &mode, qb.data(), &xr0, &xi0,
      rm.data(), dm.data(), qm.data(), rp.data(), dp.data(), qp.data(), &ncomp, elem, 4, natoms, occ, &poisson, &edge,
      edgeElem, 4, msg, 80, &ierr);
  out << "calc " << c.name << "\n";
  out << "ierr " << ierr << "\n";
  out << "num wave " << wave << "\nnum rho " << rho << "\nnum xr0 " << xr0 << "\nnum xi0 " << xi0 << "\n";
  out << "num edge " << edge << "\n";
  out << "text edgeElem " << Trim(edgeElem, 4) << "\ntext code " << Trim(code, 20) << "\n";
  out << "int symmetry " << sym << "\nint mode " << mode << "\nint ncomp " << ncomp << "\n";
  for (int i = 0; i < 6; ++i)
    out << "num lattice" << i << " " << lattice[i] << "\n";
  for (int i = 0; i < ncomp && i < 10; ++i)
    out << "text elem" << i << " " << Trim(elem + 4 * i, 4) << "\nint natoms" << i << " " << natoms[i] << "\n";
  if (ierr == 0)
    for (int i = 0; i < n; ++i) {
      std::size_t u = static_cast<std::size_t>(i);
      out << "num qb" << i << " " << qb[u] << "\nnum xrh" << i << " " << rm[u] << "\nnum xdh" << i << " " << dm[u]
          << "\nnum xqh" << i << " " << qm[u] << "\n";
    }
  for (int i = 0; i < 20; ++i) {
    std::string m = WithoutDirectory(Trim(msg + 80 * i, 80));
    if (!m.empty())
      out << "msg" << i << " " << m << "\n";
  }
}

void RunList(ListFn list, const char* file, int x, int f, int c, std::ostream& out) {
  static char names[200 * 20];
  std::memset(names, ' ', sizeof names);
  char db[12];
  Pad(db, file, 12);
  int max = 200, nn = -1, ierr = -999;
  list(db, 12, &x, &f, &c, names, 20, &max, &nn, &ierr);
  out << "list " << file << " " << x << f << c << "\nierr " << ierr << "\nint nnames " << nn << "\n";
  for (int i = 0; i < nn && i < max; ++i)
    out << "text name" << i << " " << Trim(names + 20 * i, 20) << "\n";
}

void RunAll(const std::string& dir, std::ostream& out) {
#ifdef _WIN32
  auto zyt = reinterpret_cast<ZytFn>(LoadSymbol(dir + "\\zyt.dll", "_ZYT@136"));
  auto list = reinterpret_cast<ListFn>(LoadSymbol(dir + "\\zyt_list.dll", "_ZYT_LIST@40"));
#else
  auto zyt = reinterpret_cast<ZytFn>(LoadSymbol(dir + "/libzyt.so", "ZYT"));
  auto list = reinterpret_cast<ListFn>(LoadSymbol(dir + "/libzyt_list.so", "ZYT_LIST"));
#endif
  out.precision(7);
  const Calc calcs[] = {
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
  for (const Calc& c : calcs)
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
