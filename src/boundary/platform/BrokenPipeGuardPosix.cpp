#include "boundary/platform/BrokenPipeGuard.h"

#include <pthread.h>
#include <time.h>

namespace RYX {
namespace platform {
namespace {

sigset_t brokenPipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool brokenPipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

BrokenPipeGuard::BrokenPipeGuard() {
  const sigset_t set = brokenPipe();
  pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  wasPending_ = brokenPipePending();
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (!wasPending_ && brokenPipePending()) {
    const sigset_t set = brokenPipe();
    const struct timespec now = {0, 0};
    sigtimedwait(&set, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace platform
}  // namespace RYX
