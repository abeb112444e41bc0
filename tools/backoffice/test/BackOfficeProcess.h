// Runs ryx-backoffice as a child process and waits for its "listening on PORT" line.
#ifndef RYX_TOOLS_BACKOFFICE_TEST_BACKOFFICEPROCESS_H_
#define RYX_TOOLS_BACKOFFICE_TEST_BACKOFFICEPROCESS_H_

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class BackOfficeProcess {
 public:
  // Starts the server with these arguments and extra NAME=VALUE environment entries.
  // Throws when it does not report that it listens within the deadline.
  explicit BackOfficeProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      for (const auto& entry : environment) setenv(entry.first.c_str(), entry.second.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(BACKOFFICE_BINARY));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(BACKOFFICE_BINARY, argv.data());
      _exit(127);
    }
    close(fds[1]);
    output_ = fds[0];
    const std::string line = readLine(std::chrono::seconds(20));
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
      stop();
      throw std::runtime_error("ryx-backoffice did not start: '" + line + "'");
    }
    port_ = std::atoi(line.c_str() + prefix.size());
  }

  ~BackOfficeProcess() {
    if (pid_ > 0) stop();
    if (output_ >= 0) close(output_);
  }
  BackOfficeProcess(const BackOfficeProcess&) = delete;
  BackOfficeProcess& operator=(const BackOfficeProcess&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }

  // Sends the signal and returns the exit status, or -1 when the process did not exit.
  int stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char c = 0;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return line;
      struct pollfd p = {output_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      if (read(output_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

#endif  // RYX_TOOLS_BACKOFFICE_TEST_BACKOFFICEPROCESS_H_
