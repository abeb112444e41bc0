// The logger library's failure rows. Each suite runs as its own CTest entry with
// LD_LIBRARY_PATH (WINEPATH) set to one variant of the recording logger (or to none).
#include <gtest/gtest.h>

#include <memory>

#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "logging/LoggerRecord.h"
#include "logging/MemoryLogger.h"

namespace ryxtest {
namespace {

// The path is set, so the first object tries to load the library. What happens next depends on the
// variant found on the library path.
RYX::EnvironmentConfiguration configuration(const std::string& parameter1) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = "http://127.0.0.1:9";
  c.loggerParameter1 = parameter1;
  return c;
}

// The library cannot be found, which ends the checks of construction early. An empty URL gives the
// same error kind but subcode 3, so the subcode of 0 proves that the URL was not looked at.
TEST(MissingLoggerLibrary, ObjectIsReturnedWithAGeneralFailureAndNoCheckRuns) {
  LoggerRecord record;
  RYX::EnvironmentConfiguration c = configuration(record.path());
  c.backOfficeURL.clear();
  auto object = std::make_unique<RYX::ZarnFacade>(c);
  EXPECT_EQ(object->getErrorKind(), RYX::GeneralFailure);
  EXPECT_EQ(object->getErrorCode(), 0);
  EXPECT_EQ(object->getErrorSubcode(), 0) << "the empty URL is not reported";
  EXPECT_EQ(object->errorInfo().message,
            "Load Failure logger dynamic link library entry point Not Found");
  EXPECT_EQ(RYX::loggerModule, nullptr);
  // The object counts although its logger failed to load, so its destructor must take the count
  // down again.
  EXPECT_EQ(RYX::facadeCount, 1);
  EXPECT_EQ(object->getVersion(), "2.9.32.48");
  object.reset();
  EXPECT_EQ(RYX::facadeCount, 0);
  EXPECT_TRUE(record.lines().empty());
}

// Here the library loads but its create entry point is missing. The handle is given back during
// construction, so nothing is left for the destructor to unload.
TEST(LoggerWithoutCreate, ObjectIsReturnedWithAGeneralFailureAndTheLibraryIsUnloaded) {
  LoggerRecord record;
  auto object = std::make_unique<RYX::ZarnFacade>(configuration(record.path()));
  EXPECT_EQ(object->getErrorKind(), RYX::GeneralFailure);
  EXPECT_EQ(object->getErrorSubcode(), 0);
  EXPECT_EQ(object->errorInfo().message, "Failed to get logger dynamic link library entry point");
  EXPECT_EQ(RYX::loggerModule, nullptr);
  EXPECT_EQ(RYX::globalLogger, nullptr);
  EXPECT_FALSE(loggerLibraryIsLoaded());
  object.reset();
  EXPECT_TRUE(record.lines().empty());
}

// A null from create is not an error: the module stays loaded and the object works without a
// logger.
TEST(CreateReturnsNull, ConstructionGoesOnWithoutALoggerAndNothingIsLogged) {
  LoggerRecord record;
  auto object = std::make_unique<RYX::ZarnFacade>(configuration(record.path()));
  EXPECT_EQ(object->getErrorKind(), 0);
  EXPECT_EQ(object->getErrorCode(), 0);
  EXPECT_EQ(object->getErrorSubcode(), 0);
  EXPECT_EQ(RYX::globalLogger, nullptr);
  EXPECT_NE(RYX::loggerModule, nullptr);
  // The count is already one, so this object does not call create again, although the logger is
  // null and its path is set.
  auto later = std::make_unique<RYX::ZarnFacade>(configuration(record.path()));
  // The blank makes the device identifier a refused one, so the query runs into its error line
  // with no logger to write to, and ends before a client is built.
  later->getDevices("", "a b");
  later.reset();
  object.reset();
  const std::vector<LoggedLine> lines = record.lines();
  ASSERT_EQ(lines.size(), 1u) << "only the call of create";
  EXPECT_EQ(lines[0].event, "create");
  EXPECT_EQ(RYX::facadeCount, 0);
}

// Without a destroy entry point the logger cannot be handed back, yet the global pointer must be
// cleared: the code it refers to goes away with the library.
TEST(LoggerWithoutDestroy, ReleaseUnloadsTheLibraryAndForgetsTheLogger) {
  LoggerRecord record;
  auto object = std::make_unique<RYX::ZarnFacade>(configuration(record.path()));
  ASSERT_NE(RYX::globalLogger, nullptr);
  object.reset();
  EXPECT_EQ(RYX::globalLogger, nullptr);
  EXPECT_EQ(RYX::loggerModule, nullptr);
  EXPECT_FALSE(loggerLibraryIsLoaded());
  const std::vector<LoggedLine> lines = record.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Debug("Releasing logger")) << "nothing called through a missing destroy";
}

}  // namespace
}  // namespace ryxtest
