// Loading a shared library at run time, by its bare file name, through the platform's
// standard search order. The only place that calls the platform's loader.
#ifndef RYX_BOUNDARY_PLATFORM_DYNAMICLIBRARY_H_
#define RYX_BOUNDARY_PLATFORM_DYNAMICLIBRARY_H_

namespace RYX {
namespace platform {

using ModuleHandle = void*;

// Returns a handle of the loaded library, or null when it cannot be loaded.
ModuleHandle loadLibrary(const char* bareFileName);

// Returns the address of the named entry point, or null when the library has none.
void* findEntryPoint(ModuleHandle module, const char* name);

// Unloads a library that loadLibrary returned.
void unloadLibrary(ModuleHandle module);

}  // namespace platform
}  // namespace RYX

#endif  // RYX_BOUNDARY_PLATFORM_DYNAMICLIBRARY_H_
