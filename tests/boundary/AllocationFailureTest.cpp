// An allocation failure anywhere in createRYX reaches the caller as std::bad_alloc,
// after the half-built object has been undone. This binary replaces the global
// allocation functions so that the n-th allocation fails, for every n until creation
// succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "boundary/ProcessState.h"
#include "logging/LoggerRecord.h"
#include "ryx/ryx.h"

namespace {

long allocationsUntilFailure = -1;  // -1: never fail
long liveAllocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsUntilFailure == 0) throw std::bad_alloc();
  if (allocationsUntilFailure > 0) --allocationsUntilFailure;
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  ++liveAllocations;
  return memory;
}
// The replacement pair allocates with malloc and frees with free, which GCC cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  --liveAllocations;
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace ryxtest {
namespace {

// Returns how many allocations createRYX made before it succeeded; checks every
// failing attempt on the way.
long checkEveryFailurePoint(const RYX::EnvironmentConfiguration& configuration) {
  for (long failAt = 0; failAt < 10000; ++failAt) {
    const int32_t countBefore = RYX::facadeCount;
    const long liveBefore = liveAllocations;
    allocationsUntilFailure = failAt;
    RYX::TamberloInterface* object = nullptr;
    try {
      object = createRYX(configuration);
    } catch (const std::bad_alloc&) {
      allocationsUntilFailure = -1;
      EXPECT_EQ(RYX::facadeCount, countBefore) << "failure at allocation " << failAt;
      EXPECT_EQ(liveAllocations, liveBefore) << "memory left after failure at " << failAt;
      continue;
    }
    allocationsUntilFailure = -1;
    destroyRYX(object);
    EXPECT_EQ(RYX::facadeCount, countBefore);
    return failAt;
  }
  ADD_FAILURE() << "createRYX never succeeded";
  return 0;
}

TEST(AllocationFailure, CreationIsUndoneAtEveryAllocation) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = "http://127.0.0.1:9/a-url-long-enough-to-need-its-own-allocation";
  c.userName = "a user name long enough to need an allocation of its own";
  c.caCertificate = "/a/path/long/enough/to/need/an/allocation/of/its/own/ca.pem";
  EXPECT_GT(checkEveryFailurePoint(c), 3);
}

TEST(AllocationFailure, CreationWithALoggerIsUndoneAndTheLoggerStaysLoaded) {
  LoggerRecord record;
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = "http://127.0.0.1:9/a-url-long-enough-to-need-its-own-allocation";
  c.loggerParameter1 = record.path();
  EXPECT_GT(checkEveryFailurePoint(c), 3);
  EXPECT_EQ(RYX::facadeCount, 0);
  EXPECT_EQ(RYX::globalLogger, nullptr) << "the successful creation's object released it";
}

}  // namespace
}  // namespace ryxtest
