// The library's two exports.
#include "boundary/ZarnFacade.h"
#include "ryx/ryx.h"

extern "C" {

RYX_EXPORT RYX::TamberloInterface* createRYX(const RYX::EnvironmentConfiguration& configuration) {
  return new RYX::ZarnFacade(configuration);
}

RYX_EXPORT void destroyRYX(RYX::TamberloInterface* object) { delete object; }
}
