#include "support/PeerProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

extern char** environ;

namespace ryxtest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(15);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// A child that another process reaped (or that became a zombie) counts as ended: /proc shows it.
bool ended(pid_t pid) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) return true;
  if (r == 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto paren = line.rfind(')');
  return paren == std::string::npos || line.compare(paren + 2, 1, "Z") == 0;
}

bool currentTestFailed() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (const ::testing::TestInfo* test = unit->current_test_info()) return test->result()->Failed();
  if (const ::testing::TestSuite* suite = unit->current_test_suite()) return suite->Failed();
  return unit->Failed();
}

}  // namespace

bool waitUntilAccepting(int port, std::chrono::milliseconds timeout, pid_t pid) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (net::acceptsConnections(port)) return true;
    if ((pid > 0 && ended(pid)) || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void requireExecutable(const std::string& path, const std::string& package) {
  if (::access(path.c_str(), X_OK) != 0) {
    throw std::runtime_error(path + " is not installed (Debian package " + package +
                             "): run scripts/install-deps");
  }
}

ProgramRun runProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
  requireExecutable(arguments.at(0), arguments.at(0));
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("runProgram: pipe failed");
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (error != 0) {
    ::close(out[0]);
    throw std::runtime_error("runProgram: cannot start " + arguments[0] + ": " + std::strerror(error));
  }
  ProgramRun run;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

PeerProcess::PeerProcess(Launch launch) : launch_(std::move(launch)) {
  requireExecutable(launch_.argv.at(0), launch_.name);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool overridden = false;
    for (const auto& extra : launch_.extraEnv) {
      overridden = overridden ||
                   extra.substr(0, extra.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
    }
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), launch_.extraEnv.begin(), launch_.extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : launch_.argv) argv.push_back(&a[0]);
  for (auto& e : env) envp.push_back(&e[0]);
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, launch_.outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error(launch_.name + ": cannot start " + launch_.argv[0] + ": " +
                             std::strerror(error));
  }
  if (waitUntilAccepting(launch_.port, kDeadline, pid_)) return;
  const bool early = ended(pid_);
  dump();
  stop();
  const std::string what = launch_.name +
                           (early ? " exited before it accepted connections on 127.0.0.1:"
                                  : " did not accept connections within 15 s on 127.0.0.1:") +
                           std::to_string(launch_.port) + " (configuration and logs above)";
  if (early) throw ExitedEarly(what);
  throw std::runtime_error(what);
}

PeerProcess::~PeerProcess() {
  if (currentTestFailed()) dump();
  stop();
}

void PeerProcess::stop() {
  if (stopped_ || pid_ <= 0) return;
  stopped_ = true;
  if (ended(pid_)) return;
  ::kill(pid_, launch_.stopSignal);
  const auto deadline = Clock::now() + kDeadline;
  while (!ended(pid_)) {
    if (Clock::now() >= deadline) {
      std::cerr << launch_.name << " (pid " << pid_ << ") ignored signal " << launch_.stopSignal
                << " for 15 s: killing it\n";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool PeerProcess::running() const { return pid_ > 0 && !stopped_ && !ended(pid_); }

void PeerProcess::dump() const {
  std::cerr << "===== " << launch_.name << " (pid " << pid_ << "): " << launch_.argv[0];
  for (std::size_t i = 1; i < launch_.argv.size(); ++i) std::cerr << ' ' << launch_.argv[i];
  std::cerr << '\n';
  for (const auto& file : launch_.filesToDump) {
    std::cerr << "----- " << file << '\n' << readFile(file) << '\n';
  }
  std::cerr << "----- " << launch_.outputFile << '\n' << readFile(launch_.outputFile) << "=====\n";
}

}  // namespace ryxtest
