// Loads libRYX.so (RYX.dll) the way an application does and uses only the two exports and
// the interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LoggerRecord.h"
#include "support/LoadedLibrary.h"
#include "ryx/ryx.h"

namespace ryxtest {
namespace {

class HostLoad : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can call create and
  // destroy without checking them again.
  void SetUp() override {
    ASSERT_TRUE(library.loaded()) << library.error();
    create = library.entryPoint<CreateRYXFunction>("createRYX");
    destroy = library.entryPoint<DestroyRYXFunction>("destroyRYX");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
  }

  // GoogleTest builds a new fixture for each test, so each one loads the library afresh and keeps
  // it until its body is done.
  LoadedLibrary library{RYX_LIBRARY_PATH};
  CreateRYXFunction create = nullptr;
  DestroyRYXFunction destroy = nullptr;
};

TEST_F(HostLoad, CreateUseAndDestroyThroughTheExports) {
  LoggerRecord record;
  auto configuration = std::make_unique<RYX::EnvironmentConfiguration>();
  // Nothing has to listen at this address: the only query made is expected to end in
  // ForbiddenHostnameCharacters, not in a connection failure.
  configuration->backOfficeURL = "http://127.0.0.1:9";
  configuration->loggerParameter1 = record.path();
  RYX::TamberloInterface* object = create(*configuration);
  configuration.reset();  // the object keeps its own copy
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getVersion(), "2.9.32.48");
  EXPECT_EQ(object->getErrorKind(), 0);
  EXPECT_EQ(object->getErrorCode(), 0);
  EXPECT_EQ(object->getErrorSubcode(), 0);

  EXPECT_TRUE(object->getDevices("", "a,b").empty());
  EXPECT_EQ(object->getErrorKind(), RYX::ForbiddenHostnameCharacters);
  destroy(object);
  destroy(nullptr);

  // Read after destroy, so that the logger's own destroy event is the last line. Other lines may
  // come between the first three and that one.
  const std::vector<LoggedLine> lines = record.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].event, "create");
  EXPECT_EQ(lines[1], (LoggedLine{"logDebug", "Successfully loaded logger dynamic-link library"}));
  EXPECT_EQ(lines[2], (LoggedLine{"logInfo", "RYX Version: 2.9.32.48"}));
  EXPECT_EQ(lines.back().event, "destroy");
}

TEST_F(HostLoad, AnEmptyURLIsReportedThroughTheGetters) {
  RYX::EnvironmentConfiguration configuration;
  RYX::TamberloInterface* object = create(configuration);
  EXPECT_EQ(object->getErrorKind(), RYX::GeneralFailure);
  EXPECT_EQ(object->getErrorSubcode(), 3);
  object->getEntitlementDetails("ENT");
  // The subcode goes from 3 after create to 1 after the query, so the query reports an error of
  // its own instead of leaving the old one.
  EXPECT_EQ(object->getErrorSubcode(), 1);
  destroy(object);
}

}  // namespace
}  // namespace ryxtest
