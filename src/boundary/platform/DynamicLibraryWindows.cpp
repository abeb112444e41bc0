#include "boundary/platform/DynamicLibrary.h"

#include <windows.h>

#include <string>

namespace RYX {
namespace platform {

ModuleHandle loadLibrary(const char* bareFileName) {
  // The logger's file name is plain ASCII, so widening byte by byte is exact.
  std::wstring wideName;
  for (const char* c = bareFileName; *c != '\0'; ++c) {
    wideName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
  }
  return reinterpret_cast<ModuleHandle>(LoadLibraryW(wideName.c_str()));
}

void* findEntryPoint(ModuleHandle module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unloadLibrary(ModuleHandle module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace platform
}  // namespace RYX
