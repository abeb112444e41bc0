// An exception that the logger raises is not swallowed by the library.
#include <stdexcept>

#include "boundary/BoundaryFixture.h"

namespace ryxtest {
namespace {

class ThrowingLogger : public MemoryLogger {
 public:
  // Construction writes info lines, so creating an object with this logger installed fails even
  // while throwOnDebug is false.
  void logInfo(const char*) override { throw std::runtime_error("logger failed"); }
  void logDebug(const char* text) override {
    if (throwOnDebug) throw std::runtime_error("logger failed");
    MemoryLogger::logDebug(text);
  }
  bool throwOnDebug = false;
};

// The exception comes out of createRYX, so no object reaches the caller that could be destroyed
// later; construction itself has to take its count back.
TEST(LoggerException, ReachesTheCallerOfCreateAndTheCountIsUndone) {
  ThrowingLogger logger;
  RYX::globalLogger = &logger;
  EXPECT_THROW(createRYX(validConfiguration()), std::runtime_error);
  EXPECT_EQ(RYX::facadeCount, 0);
  RYX::globalLogger = nullptr;
}

TEST(LoggerException, ReachesTheCallerOfAQueryOutsideItsGuardedRegion) {
  ThrowingLogger logger;
  // Built before the logger is installed, because the info lines of construction would throw here.
  RYX::ZarnFacade object(validConfiguration());
  RYX::globalLogger = &logger;
  logger.throwOnDebug = true;
  EXPECT_THROW(object.getEntitlementDetails("ENT", 10), std::runtime_error);
  EXPECT_THROW(object.getDevices("ACT", "DEV", 10), std::runtime_error);
  // Cleared before the object goes out of scope, so its destructor does not log through the
  // throwing logger.
  RYX::globalLogger = nullptr;
}

}  // namespace
}  // namespace ryxtest
