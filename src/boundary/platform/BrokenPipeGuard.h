// Keeps a broken connection from ending the host. On POSIX a write to a connection whose peer
// is gone raises SIGPIPE, whose default action ends the process; the TLS library writes to
// its socket itself, so no send flag can prevent it. While a guard lives, SIGPIPE is blocked
// in the calling thread only (the host's own disposition is left alone); a SIGPIPE that the
// guarded calls raised is taken back before the thread's previous mask returns. Windows has
// no such signal: there the guard does nothing.
#ifndef RYX_BOUNDARY_PLATFORM_BROKENPIPEGUARD_H_
#define RYX_BOUNDARY_PLATFORM_BROKENPIPEGUARD_H_

#ifndef _WIN32
#include <signal.h>
#endif

namespace RYX {
namespace platform {

class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
#ifndef _WIN32
  sigset_t previousMask_;
  // A SIGPIPE pending before the guard belongs to the host and is left pending.
  bool wasPending_ = false;
#endif
};

}  // namespace platform
}  // namespace RYX

#endif  // RYX_BOUNDARY_PLATFORM_BROKENPIPEGUARD_H_
