// Shared set-up of the boundary tests: a configuration that passes every check, and a
// fixture that puts an in-process logger in place of the logger library and checks
// that every test leaves the process-wide state as it found it.
#ifndef RYX_TESTS_BOUNDARY_BOUNDARYFIXTURE_H_
#define RYX_TESTS_BOUNDARY_BOUNDARYFIXTURE_H_

#include <gtest/gtest.h>

#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "logging/MemoryLogger.h"
#include "ryx/ryx.h"

namespace ryxtest {

inline RYX::EnvironmentConfiguration validConfiguration() {
  RYX::EnvironmentConfiguration configuration;
  configuration.backOfficeURL = "http://127.0.0.1:9";
  configuration.sslType = RYX::NoSsl;
  return configuration;
}

// Every line goes to `logger`; no logger library is involved (loggerParameter1 empty).
class WithMemoryLogger : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RYX::facadeCount, 0);
    ASSERT_EQ(RYX::globalLogger, nullptr);
    RYX::globalLogger = &logger;
  }
  void TearDown() override {
    RYX::globalLogger = nullptr;
    EXPECT_EQ(RYX::facadeCount, 0);
  }

  MemoryLogger logger;
};

}  // namespace ryxtest

#endif  // RYX_TESTS_BOUNDARY_BOUNDARYFIXTURE_H_
