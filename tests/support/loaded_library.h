// A shared library loaded at run time by its path (dlopen, or LoadLibrary on
// Windows) and unloaded with the object. Header-only, so that the request
// runner of the Windows build can use it without the rest of the support.
#pragma once
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay usable after windows.h
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zyt_test {

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path) {
#ifdef _WIN32
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_)
      error_ = "cannot load " + path;
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      error_ = why ? why : "cannot load " + path;
    }
#endif
  }
  ~LoadedLibrary() {
    if (!handle_)
      return;
#ifdef _WIN32
    FreeLibrary(handle_);
#else
    dlclose(handle_);
#endif
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why loading failed ("" when it did not).
  const std::string& error() const { return error_; }
  // An exported symbol by its name in the export table, or null.
  void* symbol(const char* name) const {
    if (!handle_)
      return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
#else
    return dlsym(handle_, name);
#endif
  }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace zyt_test
