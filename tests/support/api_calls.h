// Calls into private copies of libzyt and libzyt_list: each copy is a fresh
// library instance with its own state, whatever else the test program has
// loaded. The request records are those of calc_call.h.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "calc_call.h"
#include "loaded_library.h"
#include "test_support.h"

namespace zyt_test {

class PrivateLibrary {
 public:
  // file: "libzyt.so" or "libzyt_list.so" of the build's library directory.
  PrivateLibrary(const std::string& libDir, const std::string& file) {
    const std::string copy = dir_.file(file);
    std::filesystem::copy_file(libDir + "/" + file, copy);
    lib_ = std::make_unique<LoadedLibrary>(copy);
  }
  void* symbol(const char* name) const { return lib_->symbol(name); }
  const std::string& error() const { return lib_->error(); }
  CalcFn zyt() const { return reinterpret_cast<CalcFn>(symbol("ZYT")); }
  ListFn list() const { return reinterpret_cast<ListFn>(symbol("ZYT_LIST")); }

 private:
  TempDir dir_;  // outlives the library loaded from it
  std::unique_ptr<LoadedLibrary> lib_;
};

}  // namespace zyt_test
