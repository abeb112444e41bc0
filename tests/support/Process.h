// Running a test program as a child and the calling process's memory figures: the
// tests' process seam (PeerProcess.cpp on POSIX, ProcessWindows.cpp on Windows).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ryxtest {

// Runs a program to its end and returns what it wrote to stdout; stderr passes through.
// A program still running after `timeout` is killed (timedOut is then true).
struct ProgramRun {
  int exitCode = -1;  // -1 when killed or ended by a signal
  bool timedOut = false;
  std::string output;
};
ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// The resident size of the calling process now, and the largest it has had so far, in KiB.
long residentKiB();
long peakResidentKiB();

}  // namespace ryxtest
