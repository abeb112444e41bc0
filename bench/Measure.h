// What the benchmark's client processes measure about themselves, and the one line in
// which they report it to the driver:
//   records=N wall=SECONDS baseline=KIB peak=KIB heap=BYTES
// baseline is the resident size just before the query, peak the peak resident size after
// it (the peak is reset to the current size first, where the kernel allows it).
#ifndef RYX_BENCH_MEASURE_H_
#define RYX_BENCH_MEASURE_H_

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A /proc/self/status figure in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long statusKiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  }
  return 0;
}

// Marks the start of a measured region: resets the peak resident size and returns the
// resident size now.
inline long baselineKiB() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  return statusKiB("VmRSS");
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void report(long records, double wall, long baseline, long peak, long long heap) {
  std::printf("records=%ld wall=%.6f baseline=%ld peak=%ld heap=%lld\n", records, wall, baseline,
              peak, heap);
  std::fflush(stdout);
}

}  // namespace bench

#endif  // RYX_BENCH_MEASURE_H_
