// A query holds its records and about one page of the runtime's deserialised data, however
// many pages it fetches: the same query over P and over 10P pages, each run in a process
// of its own, reaches the same peak of heap in use beyond the records it returns.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <fstream>
#include <string>

#include "BackOfficeProcess.h"
#include "Generate.h"
#include "support/TestFiles.h"
#include "webservices/EntitlementOrderClient.h"
#include "webservices/ManageDeviceClient.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's statistics (its header comes with clang, not with gcc).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ryxtest {
namespace {

// Bytes the process's allocator hands out now: every block, also the large ones it maps
// on their own (which mallinfo2's in-use figure leaves out).
long long heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// A logger that allocates nothing and samples the heap at every line: the queries log
// after each answer is read and while its records are copied, so the largest sample is
// the query's peak.
class SamplingLogger : public RYX::LoggerInterface {
 public:
  void logLevel0(const char*) override { sample(); }
  void logError(const char*) override { sample(); }
  void logLevel2(const char*) override { sample(); }
  void logInfo(const char*) override { sample(); }
  void logDebug(const char*) override { sample(); }
  void logLevel5(const char*) override { sample(); }
  long long peak = 0;

 private:
  void sample() { peak = std::max(peak, heapInUse()); }
};

struct Measured {
  long long records = 0;
  long long recordsHeap = 0;    // in use after the query, client gone, records kept
  long long beyondRecords = 0;  // peak minus that
};

RYX::EnvironmentConfiguration configurationFor(const BackOfficeProcess& server) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = server.url();
  c.timeout = 30;
  return c;
}

// Runs the query (which returns the records, its client gone) in a forked child (this
// process has no other thread) and reads back what the child measured.
template <class Query>
Measured measureInChild(Query query) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    SamplingLogger logger;
    // A first run leaves what the process keeps once made (TLS library, runtime tables).
    query(&logger);
    const long long before = heapInUse();
    logger.peak = before;
    Measured m;
    const auto records = query(&logger);
    const long long after = heapInUse();
    m.records = static_cast<long long>(records.size());
    m.beyondRecords = logger.peak - after;
    m.recordsHeap = after - before;
    const bool written = write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  Measured m;
  const bool read = ::read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the measuring child failed";
  return m;
}

class QueryMemory : public ::testing::Test {
 protected:
  // A stand-in back office serving devices and entitlements that fill the given pages.
  struct Office {
    Office(long devices, long entitlements, const std::string& data) {
      std::ofstream out(data);
      bench::writeBackOfficeData(out, devices, entitlements);
      out.close();
      server = std::make_unique<BackOfficeProcess>(std::vector<std::string>{"--data", data});
    }
    std::unique_ptr<BackOfficeProcess> server;
  };

  static Measured devices(const BackOfficeProcess& server, int32_t pageSize) {
    return measureInChild([&](RYX::LoggerInterface* logger) {
      RYX::ManageDeviceClient client(configurationFor(server),
                                     server.url() + "/backoffice/services/ManageDeviceService",
                                     logger);
      return client.queryDevices(bench::DevicesActivation, "", pageSize);
    });
  }

  static Measured entitlements(const BackOfficeProcess& server, int32_t pageSize) {
    return measureInChild([&](RYX::LoggerInterface* logger) {
      RYX::EntitlementOrderClient client(
          configurationFor(server), server.url() + "/backoffice/services/EntitlementOrderService",
          logger);
      return client.queryEntitlementDetails(bench::BenchEntitlement, pageSize);
    });
  }

  TempDir folder{"ryx-memory"};
};

// Today's peak beyond the records is one page; holding every page would multiply it by
// ten. The margin covers the allocator's own bookkeeping and the larger list.
void expectFlat(const Measured& few, const Measured& many, const char* query) {
  SCOPED_TRACE(query);
  EXPECT_GT(many.recordsHeap, 8 * few.recordsHeap);
  EXPECT_LT(many.beyondRecords, few.beyondRecords + few.beyondRecords / 4 + 64 * 1024)
      << "peak beyond the records: " << few.beyondRecords << " bytes over " << few.records
      << " records, " << many.beyondRecords << " bytes over " << many.records;
}

TEST_F(QueryMemory, PeakBeyondTheRecordsDoesNotGrowWithThePages) {
  constexpr long Pages = 6;
  constexpr int32_t DevicePage = 40;
  constexpr int32_t EntitlementPage = 8;
  const Office few(Pages * DevicePage, Pages * EntitlementPage, folder.file("few.txt"));
  const Office many(10 * Pages * DevicePage, 10 * Pages * EntitlementPage,
                    folder.file("many.txt"));

  const Measured fewDevices = devices(*few.server, DevicePage);
  const Measured manyDevices = devices(*many.server, DevicePage);
  ASSERT_EQ(fewDevices.records, Pages * DevicePage);
  ASSERT_EQ(manyDevices.records, 10 * Pages * DevicePage);
  expectFlat(fewDevices, manyDevices, "devices");

  const Measured fewEntitlements = entitlements(*few.server, EntitlementPage);
  const Measured manyEntitlements = entitlements(*many.server, EntitlementPage);
  ASSERT_EQ(fewEntitlements.records, Pages * EntitlementPage);
  ASSERT_EQ(manyEntitlements.records, 10 * Pages * EntitlementPage);
  expectFlat(fewEntitlements, manyEntitlements, "entitlements");
}

}  // namespace
}  // namespace ryxtest
