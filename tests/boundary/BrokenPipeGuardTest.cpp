// The guard that keeps SIGPIPE from ending the host: a SIGPIPE raised while it lives is taken
// back, the thread's mask comes back as it was, and a SIGPIPE the host had pending stays.
#ifndef _WIN32
#include "boundary/platform/BrokenPipeGuard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace {

bool blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

bool pending() {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, SIGPIPE) == 1;
}

TEST(BrokenPipeGuard, TakesBackASigpipeRaisedWhileItLivesAndRestoresTheMask) {
  ASSERT_FALSE(blocked());
  {
    const RYX::platform::BrokenPipeGuard guard;
    EXPECT_TRUE(blocked());
    // SIGPIPE's default action would end this test process here.
    pthread_kill(pthread_self(), SIGPIPE);
    EXPECT_TRUE(pending());
  }
  EXPECT_FALSE(pending());
  EXPECT_FALSE(blocked());
}

TEST(BrokenPipeGuard, LeavesTheHostsOwnPendingSigpipeAndBlockedMaskAlone) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  pthread_kill(pthread_self(), SIGPIPE);
  {
    const RYX::platform::BrokenPipeGuard guard;
  }
  EXPECT_TRUE(pending());
  EXPECT_TRUE(blocked());
  int taken = 0;
  sigwait(&pipe, &taken);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace
#endif
