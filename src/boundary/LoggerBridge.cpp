// Loading and releasing the logger library.
#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "ryx/logger.h"

namespace RYX {

platform::ModuleHandle ZarnFacade::loadLoggerLibrary() {
  errorInfo_.clear();
  platform::ModuleHandle module = platform::loadLibrary(LoggerLibraryName);
  if (module == nullptr) {
    errorInfo_.set(GeneralFailure, "Load Failure logger dynamic link library entry point Not Found",
                   0);
    return nullptr;
  }
  auto create = reinterpret_cast<LoggerCreateFunction>(platform::findEntryPoint(module, "create"));
  if (create == nullptr) {
    platform::unloadLibrary(module);
    errorInfo_.set(GeneralFailure, "Failed to get logger dynamic link library entry point", 0);
    return nullptr;
  }
  LoggerInterface* logger = nullptr;
  try {
    logger = create(configuration_.loggerParameter1.c_str(), configuration_.loggerParameter2.c_str());
  } catch (...) {
    // No logger came of this load: the library goes again, the exception on.
    platform::unloadLibrary(module);
    throw;
  }
  // The handle is kept before anything else can fail, so the logger can always be
  // released through its own library.
  globalLogger = logger;
  loggerModule = module;
  logDebug("Successfully loaded logger dynamic-link library");
  return module;
}

void ZarnFacade::releaseLoggerLibrary() {
  LoggerInterface* const logger = globalLogger;
  const platform::ModuleHandle module = loggerModule;
  globalLogger = nullptr;
  loggerModule = nullptr;
  // Without a handle there is no "destroy" to hand the logger to.
  if (module == nullptr) return;
  auto destroy = reinterpret_cast<LoggerDestroyFunction>(platform::findEntryPoint(module, "destroy"));
  try {
    if (destroy != nullptr) destroy(logger);
  } catch (...) {
    // The library is unloaded also when its "destroy" throws.
    platform::unloadLibrary(module);
    throw;
  }
  platform::unloadLibrary(module);
}

}  // namespace RYX
