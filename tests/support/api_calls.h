// Calls into private copies of libzyt and libzyt_list, loaded with dlopen:
// each copy is a fresh library instance with its own state, whatever else the
// test program has loaded. The request records own buffers sized exactly as
// the host contract asks.
#pragma once
#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"
#include "zyt.h"

namespace zyt_test {

using CalcFn = decltype(&ZYT);
using ListFn = decltype(&ZYT_LIST);

class PrivateLibrary {
 public:
  // file: "libzyt.so" or "libzyt_list.so" of the build's library directory.
  PrivateLibrary(const std::string& libDir, const std::string& file) {
    const std::string copy = dir_.file(file);
    std::filesystem::copy_file(libDir + "/" + file, copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~PrivateLibrary() {
    if (handle_)
      dlclose(handle_);
  }
  PrivateLibrary(const PrivateLibrary&) = delete;
  PrivateLibrary& operator=(const PrivateLibrary&) = delete;
  void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  CalcFn zyt() const { return reinterpret_cast<CalcFn>(symbol("ZYT")); }
  ListFn list() const { return reinterpret_cast<ListFn>(symbol("ZYT_LIST")); }

 private:
  TempDir dir_;
  void* handle_ = nullptr;
};

// One ZYT request: set the fields, run, read the answer.
struct CalcCall {
  float wave = 0;
  std::string line = Pad("", 6), code = Pad("", 20);
  float rho = 0;
  float lattice[6] = {};
  std::vector<int> h, k, l;
  int symmetry = 0, mode = 0;
  float xr0 = 0, xi0 = 0;
  std::vector<float> qb, xrh, xid, xiq, prh, pid, piq;
  int ncomp = 0;
  std::string elem = Pad("", 40);
  int natoms[10] = {};
  float occup[10] = {};
  float poisson = 0, edge = 0;
  std::string edgeElem = Pad("", 4);
  std::string msg = std::string(20 * 80, ' ');
  int ierr = -999;

  CalcCall(float w, std::string_view material) : wave(w), code(Pad(material, 20)) {}
  CalcCall& lineName(std::string_view name) {
    line = Pad(name, 6);
    return *this;
  }
  CalcCall& reflections(std::initializer_list<std::array<int, 3>> hkl) {
    h.clear(), k.clear(), l.clear();
    for (const auto& r : hkl)
      h.push_back(r[0]), k.push_back(r[1]), l.push_back(r[2]);
    return *this;
  }
  int run(CalcFn zyt) {
    int n = static_cast<int>(h.size());
    for (auto* v : {&qb, &xrh, &xid, &xiq, &prh, &pid, &piq})
      v->assign(h.size(), 0.0f);
    zyt(&wave, line.data(), 6, code.data(), 20, &rho, lattice, &n, h.data(), k.data(), l.data(), &symmetry, &mode,
        qb.data(), &xr0, &xi0, xrh.data(), xid.data(), xiq.data(), prh.data(), pid.data(), piq.data(), &ncomp,
        elem.data(), 4, natoms, occup, &poisson, &edge, edgeElem.data(), 4, msg.data(), 80, &ierr);
    return ierr;
  }
  // Message line i (1-based), trailing blanks removed.
  std::string message(int i) const { return Trim(std::string_view(msg).substr(static_cast<std::size_t>(i - 1) * 80, 80)); }
};

// One ZYT_LIST request.
struct ListCall {
  std::string file;
  int xkey = 0, fkey = 0, ckey = 0;
  int len = 20, max = 300;
  std::string names;
  int count = -1, ierr = -999;

  explicit ListCall(std::string_view f, int width = 20) : file(f), len(width) {}
  int run(ListFn list) {
    names.assign(static_cast<std::size_t>(len) * static_cast<std::size_t>(max), ' ');
    list(file.data(), static_cast<int>(file.size()), &xkey, &fkey, &ckey, names.data(), len, &max, &count, &ierr);
    return ierr;
  }
};

}  // namespace zyt_test
