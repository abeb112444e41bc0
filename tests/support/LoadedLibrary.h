// Loading a shared library the way a host does (dlopen on POSIX, LoadLibraryW on Windows),
// for tests. Header-only, so test programs that link nothing else can use it.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ryxtest {

class LoadedLibrary {
 public:
  // Loads the library at path; check loaded() and error().
  explicit LoadedLibrary(const std::string& path) {
#if defined(_WIN32)
    const std::wstring wide(path.begin(), path.end());  // test paths are ASCII
    handle_ = ::LoadLibraryW(wide.c_str());
    if (handle_ == nullptr) error_ = "LoadLibraryW error " + std::to_string(::GetLastError());
#else
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = ::dlerror();
#endif
  }
  ~LoadedLibrary() {
#if defined(_WIN32)
    if (handle_ != nullptr) ::FreeLibrary(handle_);
#else
    if (handle_ != nullptr) ::dlclose(handle_);
#endif
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // Returns the entry point's address as the given function type, null when missing.
  template <typename Function>
  Function entryPoint(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<Function>(::dlsym(handle_, name));
#endif
  }

  // Returns whether a library of this bare file name is loaded in the process.
  static bool isLoaded(const std::string& bareName) {
#if defined(_WIN32)
    const std::wstring wide(bareName.begin(), bareName.end());
    return ::GetModuleHandleW(wide.c_str()) != nullptr;
#else
    void* handle = ::dlopen(bareName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
#endif
  }

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace ryxtest
