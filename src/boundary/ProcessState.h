// Process-wide state of the library: the count of live objects, the logger every line
// goes through, and the handle of the loaded logger library. Plain variables without
// a lock: the host calls the library from one thread at a time. Zero-initialised, so no
// code runs when the library is loaded.
#ifndef RYX_BOUNDARY_PROCESSSTATE_H_
#define RYX_BOUNDARY_PROCESSSTATE_H_

#include <cstdint>

#include "boundary/platform/DynamicLibrary.h"
#include "ryx/logger.h"

namespace RYX {

extern int32_t facadeCount;
extern LoggerInterface* globalLogger;
extern platform::ModuleHandle loggerModule;

// Each writes one line through globalLogger, read afresh, when a logger exists.
inline void logError(const char* text) {
  if (globalLogger != nullptr) globalLogger->logError(text);
}
inline void logInfo(const char* text) {
  if (globalLogger != nullptr) globalLogger->logInfo(text);
}
inline void logDebug(const char* text) {
  if (globalLogger != nullptr) globalLogger->logDebug(text);
}

}  // namespace RYX

#endif  // RYX_BOUNDARY_PROCESSSTATE_H_
