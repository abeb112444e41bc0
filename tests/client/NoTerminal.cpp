// Linked into every binary that opens encrypted client keys: OpenSSL asks for a missing
// passphrase on /dev/tty, else on stdin. Detaching the process from its terminal and
// reading stdin from /dev/null turns such a prompt into an immediate failure instead of
// a test that hangs, so a client that lets OpenSSL ask shows up as a failed set-up.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ryxtest {
namespace {

class NoTerminal : public ::testing::Environment {
 public:
  void SetUp() override {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty >= 0) {
      ::ioctl(tty, TIOCNOTTY);
      ::close(tty);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    ASSERT_EQ(::dup2(null, STDIN_FILENO), STDIN_FILENO);
    ::close(null);
    ASSERT_LT(::open("/dev/tty", O_RDONLY), 0) << "the test still has a controlling terminal";
  }
};

::testing::Environment* const noTerminal = ::testing::AddGlobalTestEnvironment(new NoTerminal);

}  // namespace
}  // namespace ryxtest
