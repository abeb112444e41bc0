// ryx-bench: RYX against a plain gSOAP client on the same bindings, both against the
// stand-in back office on generated data. Every run is a process of its own; the clients
// alternate round by round. Prints per workload wall time, whole-process CPU (user +
// system, from the kernel's accounting of the finished process), peak resident memory
// over the baseline, the records' heap size and the ratios, as medians with min-max; then
// the cost of one call whose count is 0, against curl posting the same bytes.
//
//   ryx-bench [--devices N] [--entitlements K] [--rounds R] [--empty-calls M]
//
// Exits 1 when a run fails or a client does not count every record.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Generate.h"

namespace {

struct Options {
  long devices = 100000;
  long entitlements = 10000;
  int rounds = 5;
  int emptyCalls = 1000;
};

struct Run {
  long records = 0;
  double wall = 0;  // seconds, measured inside the client around the query
  double cpu = 0;   // seconds of user + system time of the whole process
  long baseline = 0;
  long peak = 0;    // KiB
  long long heap = 0;
  double serverCpu = 0;
};

[[noreturn]] void fail(const std::string& problem) {
  std::fprintf(stderr, "ryx-bench: %s\n", problem.c_str());
  std::exit(1);
}

// Runs argv with stdout into a pipe (or /dev/null), stderr to /dev/null. Returns the
// exit status; the output and the process's CPU time go to the arguments.
int runProcess(const std::vector<std::string>& argv, std::string* output, double* cpu,
               double* wall = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(output ? fds[1] : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fds[0]);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4 failed");
  if (wall) *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (cpu) {
    *cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
  }
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The stand-in back office as a child process, on a free port.
class BackOffice {
 public:
  explicit BackOffice(const std::string& dataFile) {
    int fds[2];
    if (pipe(fds) != 0) fail("pipe failed");
    pid_ = fork();
    if (pid_ < 0) fail("fork failed");
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(fds[1], STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(BENCH_BACKOFFICE, BENCH_BACKOFFICE, "--data", dataFile.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (line.rfind("listening on ", 0) != 0) fail("the stand-in back office did not start");
    port_ = std::atoi(line.c_str() + 13);
  }
  ~BackOffice() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // User + system seconds the server has used so far.
  double cpu() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

Run parseReport(const std::string& output, const std::string& who) {
  Run run;
  if (std::sscanf(output.c_str(), "records=%ld wall=%lf baseline=%ld peak=%ld heap=%lld",
                  &run.records, &run.wall, &run.baseline, &run.peak, &run.heap) != 5) {
    fail(who + " gave no report: '" + output + "'");
  }
  return run;
}

Run runClient(const std::vector<std::string>& argv, const BackOffice& server) {
  std::string output;
  double cpu = 0;
  const double serverBefore = server.cpu();
  const int status = runProcess(argv, &output, &cpu);
  const double serverAfter = server.cpu();
  if (status != 0) fail(argv[0] + " failed with status " + std::to_string(status));
  Run run = parseReport(output, argv[0]);
  run.cpu = cpu;
  run.serverCpu = serverAfter - serverBefore;
  return run;
}

struct Summary {
  double median, min, max;
};

Summary summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string cell(const Summary& s, const char* format) {
  char text[96];
  const std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(text, sizeof text, f.c_str(), s.median, s.min, s.max);
  return text;
}

template <class Get>
std::vector<double> column(const std::vector<Run>& runs, Get get) {
  std::vector<double> values;
  for (const Run& run : runs) values.push_back(get(run));
  return values;
}

double mib(long long bytes) { return bytes / (1024.0 * 1024.0); }
double peakMiB(const Run& run) { return mib((run.peak - run.baseline) * 1024LL); }

void workload(const Options& options, const BackOffice& server, const std::string& name,
              const std::string& id, long expected, int pageSize) {
  const std::string page = std::to_string(pageSize);
  const std::vector<std::vector<std::string>> clients = {
      {BENCH_RYX_CLIENT, BENCH_LIBRARY, server.url(), name, id, page},
      {BENCH_PLAIN_CLIENT, server.url(), name, id, page, "free"},
      {BENCH_PLAIN_CLIENT, server.url(), name, id, page, "keep"}};
  std::vector<std::vector<Run>> runs(clients.size());
  // A first run that is not counted: the stand-in builds its answers for these records.
  runClient(clients[1], server);
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t k = 0; k < clients.size(); ++k) {
      const std::size_t c = (k + round) % clients.size();
      Run run = runClient(clients[c], server);
      if (run.records != expected) {
        fail(name + ": " + clients[c][0] + " counted " + std::to_string(run.records) + " of " +
             std::to_string(expected) + " records");
      }
      runs[c].push_back(run);
    }
  }
  const auto& ryx = runs[0];
  std::vector<double> cpuFree, cpuKeep, peakRatio, serverShare;
  for (int r = 0; r < options.rounds; ++r) {
    cpuFree.push_back(ryx[r].cpu / runs[1][r].cpu);
    cpuKeep.push_back(ryx[r].cpu / runs[2][r].cpu);
    peakRatio.push_back(peakMiB(ryx[r]) / mib(ryx[r].heap));
    serverShare.push_back(ryx[r].serverCpu / ryx[r].wall);
  }
  std::printf("\n%s: %ld records, page size %d, %d rounds; median [min-max]\n\n", name.c_str(),
              expected, pageSize, options.rounds);
  std::printf("| | RYX | plain client freeing after every call | plain client keeping its context |\n");
  std::printf("|---|---|---|---|\n");
  auto row = [&](const char* label, auto get, const char* format) {
    std::printf("| %s |", label);
    for (const auto& r : runs) std::printf(" %s |", cell(summarise(column(r, get)), format).c_str());
    std::printf("\n");
  };
  row("wall (s)", [](const Run& r) { return r.wall; }, "%.3f");
  row("whole-process CPU (s)", [](const Run& r) { return r.cpu; }, "%.3f");
  row("peak memory over baseline (MiB)", peakMiB, "%.1f");
  std::printf("| the records' heap (MiB) | %s | - | - |\n",
              cell(summarise(column(ryx, [](const Run& r) { return mib(r.heap); })), "%.1f").c_str());
  std::printf("\n| ratio | median [min-max] |\n|---|---|\n");
  std::printf("| RYX CPU / plain client freeing | %s |\n", cell(summarise(cpuFree), "%.2f").c_str());
  std::printf("| RYX CPU / plain client keeping | %s |\n", cell(summarise(cpuKeep), "%.2f").c_str());
  std::printf("| RYX peak over baseline / records' heap | %s |\n",
              cell(summarise(peakRatio), "%.2f").c_str());
  std::printf("| stand-in CPU / RYX wall | %s |\n", cell(summarise(serverShare), "%.2f").c_str());
  std::fflush(stdout);
}

// The bytes RYX sends for a call whose count is 0, caught on a socket of our own.
struct CapturedRequest {
  std::vector<std::string> headers;  // "Name: value", without Host and Content-Length
  std::string body;
  std::string path;
};

CapturedRequest captureEmptyCall() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("cannot listen for the request capture");
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(BENCH_RYX_CLIENT, BENCH_RYX_CLIENT, BENCH_LIBRARY, url.c_str(), "empty",
          bench::EmptyActivation, "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  const int connection = accept(listener, nullptr, nullptr);
  std::string request;
  char buffer[4096];
  std::size_t headerEnd = std::string::npos;
  std::size_t total = 0;
  while (true) {
    const ssize_t n = read(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, n);
    if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
      const std::size_t at = request.find("Content-Length: ");
      total = headerEnd + 4 + (at < headerEnd ? std::stoul(request.substr(at + 16)) : 0);
    }
    if (headerEnd != std::string::npos && request.size() >= total) break;
  }
  const char answer[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  if (write(connection, answer, sizeof answer - 1) < 0) fail("capture answer failed");
  close(connection);
  close(listener);
  waitpid(pid, nullptr, 0);
  if (headerEnd == std::string::npos) fail("captured no request");

  CapturedRequest captured;
  captured.body = request.substr(headerEnd + 4);
  std::istringstream lines(request.substr(0, headerEnd));
  std::string line;
  std::getline(lines, line);
  const std::size_t pathStart = line.find(' ') + 1;
  captured.path = line.substr(pathStart, line.rfind(' ') - pathStart);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Host:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) continue;
    captured.headers.push_back(line);
  }
  return captured;
}

void emptyCall(const Options& options, const BackOffice& server, const std::string& dir) {
  if (std::string(BENCH_CURL).empty()) fail("curl was not found when the benchmark was configured");
  const CapturedRequest request = captureEmptyCall();
  const std::string bodyFile = dir + "/empty-call.xml";
  std::ofstream(bodyFile, std::ios::binary) << request.body;
  std::vector<std::string> curl = {BENCH_CURL, "--silent", "--show-error", "--http1.1",
                                   "--data-binary", "@" + bodyFile, "-H", "Accept:",
                                   "-H", "Expect:"};
  for (const std::string& header : request.headers) {
    curl.push_back("-H");
    curl.push_back(header);
  }
  const std::string url = server.url() + request.path;
  for (int i = 0; i < options.emptyCalls; ++i) curl.push_back(url);
  const std::vector<std::string> ryx = {BENCH_RYX_CLIENT, BENCH_LIBRARY, server.url(), "empty",
                                        bench::EmptyActivation, std::to_string(options.emptyCalls)};
  std::vector<double> ryxCall, curlCall, ratio;
  for (int round = 0; round < options.rounds; ++round) {
    double r = 0;
    double c = 0;
    for (int k = 0; k < 2; ++k) {
      if ((k + round) % 2 == 0) {
        r = runClient(ryx, server).wall;
      } else {
        double wall = 0;
        if (runProcess(curl, nullptr, nullptr, &wall) != 0) fail("curl failed");
        c = wall / options.emptyCalls;
      }
    }
    ryxCall.push_back(r * 1e3);
    curlCall.push_back(c * 1e3);
    ratio.push_back(r / c);
  }
  std::printf("\none call whose count is 0 (%zu request bytes), %d calls per process, %d rounds;"
              " median [min-max]\n\n",
              request.body.size(), options.emptyCalls, options.rounds);
  std::printf("| | RYX | curl, same bytes, Connection: close | RYX / curl |\n|---|---|---|---|\n");
  std::printf("| wall per call (ms) | %s | %s | %s |\n", cell(summarise(ryxCall), "%.3f").c_str(),
              cell(summarise(curlCall), "%.3f").c_str(), cell(summarise(ratio), "%.2f").c_str());
}

long number(const char* text, const char* option) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1) fail(std::string(option) + " needs a number of at least 1");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) fail("usage: ryx-bench [--devices N] [--entitlements K] [--rounds R] [--empty-calls M]");
    const long value = number(argv[++i], name.c_str());
    if (name == "--devices") options.devices = value;
    else if (name == "--entitlements") options.entitlements = value;
    else if (name == "--rounds") options.rounds = static_cast<int>(value);
    else if (name == "--empty-calls") options.emptyCalls = static_cast<int>(value);
    else fail("unknown option " + name);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ryx-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string dataFile = (dir / "data.txt").string();
  {
    std::ofstream out(dataFile);
    bench::writeBackOfficeData(out, options.devices, options.entitlements);
    if (!out) fail("cannot write " + dataFile);
  }
  {
    BackOffice server(dataFile);
    workload(options, server, "devices", bench::DevicesActivation, options.devices, 500);
    workload(options, server, "entitlements", bench::BenchEntitlement, options.entitlements, 2000);
    emptyCall(options, server, dir.string());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
