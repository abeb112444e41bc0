#include "boundary/ProcessState.h"

namespace RYX {

int32_t facadeCount = 0;
LoggerInterface* globalLogger = nullptr;
platform::ModuleHandle loggerModule = nullptr;

}  // namespace RYX
