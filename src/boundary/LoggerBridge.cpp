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
  globalLogger =
      create(configuration_.loggerParameter1.c_str(), configuration_.loggerParameter2.c_str());
  logDebug("Successfully loaded logger dynamic-link library");
  return module;
}

void ZarnFacade::releaseLoggerLibrary() {
  auto destroy =
      reinterpret_cast<LoggerDestroyFunction>(platform::findEntryPoint(loggerModule, "destroy"));
  if (destroy != nullptr) destroy(globalLogger);
  platform::unloadLibrary(loggerModule);
  globalLogger = nullptr;
  loggerModule = nullptr;
}

}  // namespace RYX
