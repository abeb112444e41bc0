#include "boundary/platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace RYX {
namespace platform {

ModuleHandle loadLibrary(const char* bareFileName) {
  // A name without a slash makes dlopen search LD_LIBRARY_PATH, the cache and the
  // default folders. RTLD_LOCAL keeps the logger's symbols out of the host's scope.
  return dlopen(bareFileName, RTLD_NOW | RTLD_LOCAL);
}

void* findEntryPoint(ModuleHandle module, const char* name) { return dlsym(module, name); }

void unloadLibrary(ModuleHandle module) { dlclose(module); }

}  // namespace platform
}  // namespace RYX
