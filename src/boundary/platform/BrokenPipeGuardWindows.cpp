#include "boundary/platform/BrokenPipeGuard.h"

namespace RYX {
namespace platform {

// Windows reports a broken connection as a failed send, never as a signal.
BrokenPipeGuard::BrokenPipeGuard() {}
BrokenPipeGuard::~BrokenPipeGuard() {}

}  // namespace platform
}  // namespace RYX
