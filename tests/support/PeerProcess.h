// Running real server programs for tests (POSIX only): a private folder, a free loopback
// port, a child process with a readiness check, stopped by pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/Socket.h"
#include "support/TestFiles.h"

namespace ryxtest {

using net::freePort;

// Returns true once 127.0.0.1:port accepts a connection; false at the deadline, or as soon as
// the process `pid` (when > 0) has exited.
bool waitUntilAccepting(int port, std::chrono::milliseconds timeout, pid_t pid = -1);

// Throws a clear error when the program a test needs is not installed.
void requireExecutable(const std::string& path, const std::string& package);

// A server program started as a child. Its stdout and stderr go to `outputFile`.
class PeerProcess {
 public:
  struct Launch {
    std::string name;                      // for messages, e.g. "squid"
    std::vector<std::string> argv;         // argv[0] is the program's path
    std::vector<std::string> extraEnv;     // "NAME=value", added to the current environment
    std::string outputFile;                // receives stdout and stderr
    std::vector<std::string> filesToDump;  // configuration and logs, shown on failure
    int port = 0;                          // ready once 127.0.0.1:port accepts
    int stopSignal = 15;                   // SIGTERM unless the program wants another
  };

  // Starts the program and waits up to 15 s until it accepts connections. When it exits first
  // throws ExitedEarly, when it never gets ready std::runtime_error; both after dumping the
  // files to stderr.
  explicit PeerProcess(Launch launch);
  // Stops the program (see stop()); dumps the files first when the running test has failed.
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Sends the stop signal and waits up to 15 s for the exit, then kills. Idempotent.
  void stop();
  pid_t pid() const { return pid_; }
  bool running() const;
  // Writes the configuration and log files to stderr.
  void dump() const;

  // Thrown when the program ended before it was ready (for example its port was taken).
  struct ExitedEarly : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

 private:
  Launch launch_;
  pid_t pid_ = -1;
  bool stopped_ = false;
};

}  // namespace ryxtest
