// Runs a fixed set of requests through the two shared libraries, loaded at
// run time by their exported names, and writes the results as text, or
// checks them against such a text written by another build (the Linux build
// writes it, the 32-bit Windows build under Wine checks it).
//
//   zyt_requests DIR --write FILE    (DIR holds the libraries)
//   zyt_requests DIR --check FILE
//   zyt_requests DIR --rewrite
//
// --rewrite runs beside database files of its own: it rewrites each in
// place, same size, its last-write time set back as copy tools (copy,
// xcopy, robocopy, unzip) do, and checks that the next request gives what
// the file now holds, and again after the file is put back.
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
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Both libraries, loaded from DIR for as long as the object lives.
class Libraries {
 public:
#ifdef _WIN32
  explicit Libraries(const std::string& dir)
      : calcPath_(dir + "\\zyt.dll"), listPath_(dir + "\\zyt_list.dll"), calc_(calcPath_), list_(listPath_) {}
  zyt_test::CalcFn zyt() const { return reinterpret_cast<zyt_test::CalcFn>(Symbol(calc_, calcPath_, "_ZYT@136")); }
  zyt_test::ListFn list() const { return reinterpret_cast<zyt_test::ListFn>(Symbol(list_, listPath_, "_ZYT_LIST@40")); }
#else
  explicit Libraries(const std::string& dir)
      : calcPath_(dir + "/libzyt.so"), listPath_(dir + "/libzyt_list.so"), calc_(calcPath_), list_(listPath_) {}
  zyt_test::CalcFn zyt() const { return reinterpret_cast<zyt_test::CalcFn>(Symbol(calc_, calcPath_, "ZYT")); }
  zyt_test::ListFn list() const { return reinterpret_cast<zyt_test::ListFn>(Symbol(list_, listPath_, "ZYT_LIST")); }
#endif

 private:
  std::string calcPath_, listPath_;
  zyt_test::LoadedLibrary calc_, list_;
};

void RunAll(const std::string& dir, std::ostream& out) {
  const Libraries libs(dir);
  const zyt_test::CalcFn zyt = libs.zyt();
  const zyt_test::ListFn list = libs.list();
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

// Overwrites `from` with `to` (same length) in place and sets the
// last-write time back to what it was; false when that fails.
bool RewriteKeepingTime(const std::string& path, const std::string& from, const std::string& to) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::size_t at = text.find(from);
  if (at == std::string::npos || from.size() != to.size())
    return false;
#ifdef _WIN32
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  FILETIME created, accessed, written;
  DWORD n = 0;
  LONG high = 0;
  bool ok = GetFileTime(h, &created, &accessed, &written) &&
            SetFilePointer(h, static_cast<LONG>(at), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            WriteFile(h, to.data(), static_cast<DWORD>(to.size()), &n, nullptr) && n == to.size() &&
            FlushFileBuffers(h) && SetFileTime(h, &created, &accessed, &written);
  CloseHandle(h);
  return ok;
#else
  struct stat st;
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0)
    return false;
  bool ok = fstat(fd, &st) == 0 && pwrite(fd, to.data(), to.size(), static_cast<off_t>(at)) ==
                                       static_cast<ssize_t>(to.size());
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && futimens(fd, times) == 0;
  close(fd);
  return ok;
#endif
}

void Pause() {
#ifdef _WIN32
  Sleep(50);
#else
  usleep(50000);
#endif
}

// A same-size edit of one database file and the number of Si at Cu-Ka1
// that shows it.
struct Probe {
  const char* file;
  const char* from;
  const char* to;
  const char* what;
  float CalcCall::*field;
};

int Rewrites(const std::string& dir) {
  const Libraries libs(dir);
  const zyt_test::CalcFn zyt = libs.zyt();
  auto ask = [&](float CalcCall::*field, int& ierr) {
    CalcCall c("Si", 0, "Cu-Ka1");
    ierr = c.run(zyt);
    return c.*field;
  };
  const Probe probes[] = {
      {"coord.zyt", "\n5.431021\n", "\n5.531021\n", "density from the lattice of coord.zyt", &CalcCall::Rho},
      {"atom.zyt", "\n14 28.085 2.329\n", "\n14 29.085 2.329\n", "density from the mass of atom.zyt",
       &CalcCall::Rho},
      {"wave.zyt", "1.5405974", "1.6405974", "wavelength of wave.zyt", &CalcCall::Wave},
  };
  int failures = 0;
  for (const Probe& p : probes) {
    const std::string path = dir + "/" + p.file;
    int ierr = 0;
    ask(p.field, ierr);
    const float before = ask(p.field, ierr);  // the second from the entries kept
    if (ierr != 0) {
      std::fprintf(stderr, "%s: IERR %d before the rewrite\n", p.file, ierr);
      return 1;
    }
    Pause();  // past the file system's time step
    if (!RewriteKeepingTime(path, p.from, p.to)) {
      std::fprintf(stderr, "%s: cannot rewrite in place\n", path.c_str());
      return 1;
    }
    const float after = ask(p.field, ierr);
    Pause();
    const bool restored = RewriteKeepingTime(path, p.to, p.from);
    const float back = ask(p.field, ierr);
    std::printf("%s: %s %.7g, rewritten %.7g, put back %.7g\n", p.file, p.what, before, after, back);
    if (after == before || back != before || !restored) {
      std::fprintf(stderr, "%s: a same-size rewrite with its last-write time kept was not seen\n", p.file);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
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
  if (argc == 3 && std::string(argv[2]) == "--rewrite")
    return Rewrites(argv[1]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: zyt_requests DIR --write|--check FILE | DIR --rewrite\n");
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
