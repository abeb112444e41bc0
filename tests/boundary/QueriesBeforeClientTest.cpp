// What the query operations do before they build a client.
#include <string>
#include <vector>

#include "boundary/BoundaryFixture.h"

namespace ryxtest {
namespace {

class QueriesBeforeClient : public WithMemoryLogger {
 protected:
  // Builds the object through the normal constructor, then drops the lines this wrote, so that a
  // test can compare the lines of its query alone.
  std::unique_ptr<RYX::ZarnFacade> object(const std::string& url) {
    RYX::EnvironmentConfiguration c = validConfiguration();
    c.backOfficeURL = url;
    auto result = std::make_unique<RYX::ZarnFacade>(c);
    logger.lines.clear();
    return result;
  }
};

// Construction and query both report the missing URL as a general failure, but with subcodes 3 and
// 1. The change from 3 to 1 shows that the query made its own check and did not just keep the old
// state.
TEST_F(QueriesBeforeClient, MissingURLFailsBothQueriesWithSubcodeOne) {
  auto facade = object("");
  ASSERT_EQ(facade->getErrorSubcode(), 3) << "construction reported it first";

  EXPECT_TRUE(facade->getEntitlementDetails("ENT-1", 10).empty());
  EXPECT_EQ(facade->getErrorKind(), RYX::GeneralFailure);
  EXPECT_EQ(facade->getErrorCode(), 0);
  EXPECT_EQ(facade->getErrorSubcode(), 1);
  EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Debug("Started getting entitlement details"),
                                                   Error("Missing backOfficeURL")}));

  // The lines would otherwise add up, and the comparison below expects the two of the devices
  // query only.
  logger.lines.clear();
  EXPECT_TRUE(facade->getDevices("ACT-1", "DEV-1").empty());
  EXPECT_EQ(facade->getErrorKind(), RYX::GeneralFailure);
  EXPECT_EQ(facade->getErrorSubcode(), 1);
  EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Debug("Started get devices query"),
                                                   Error("Missing backOfficeURL")}))
      << "no closing line after the missing URL";
}

// The identifier is checked before a client exists, so exactly two lines appear and none from a
// client's set-up. The activation text holds blanks and a comma, which the device identifier may
// not, and still raises no error. The long identifier has 101 characters, one above the limit.
TEST_F(QueriesBeforeClient, RefusedDeviceIdentifierEndsTheDevicesQuery) {
  struct Case {
    std::string deviceId;
    int32_t kind;
    const char* message;
  } cases[] = {
      {"DEV,1", RYX::ForbiddenHostnameCharacters, "Hostname contains forbiden characters"},
      {std::string(101, 'd'), RYX::InvalidHostnameLength,
       "Hostname exceeds the maximum length of 100 chars"},
  };
  auto facade = object("http://127.0.0.1:9");
  for (const Case& c : cases) {
    logger.lines.clear();
    EXPECT_TRUE(facade->getDevices("any activation, not checked", c.deviceId, 10).empty());
    EXPECT_EQ(facade->getErrorKind(), c.kind);
    EXPECT_EQ(facade->getErrorCode(), 0);
    EXPECT_EQ(facade->getErrorSubcode(), 0);
    EXPECT_EQ(logger.lines,
              (std::vector<LoggedLine>{Debug("Started get devices query"), Error(c.message)}));
  }
}

// The first query leaves a refused identifier behind; the second has an identifier that passes the
// check.
TEST_F(QueriesBeforeClient, EachQueryStartsFromAClearedErrorState) {
  auto facade = object("http://127.0.0.1:9");
  facade->getDevices("", "a b");
  ASSERT_EQ(facade->getErrorKind(), RYX::ForbiddenHostnameCharacters);
  facade->getDevices("", "");
  // The second query goes on to the back office address, so its own result depends on the
  // connection. The test therefore asserts only that the old kind is gone.
  EXPECT_NE(facade->getErrorKind(), RYX::ForbiddenHostnameCharacters);
}

}  // namespace
}  // namespace ryxtest
