// The identifier check and the writing of the error state to the log.
#include <string>

#include "boundary/BoundaryFixture.h"

namespace ryxtest {
namespace {

using RYX::ZarnFacade;

class ErrorState : public WithMemoryLogger {
 protected:
  // Builds an object that logs nothing while it is built.
  std::unique_ptr<ZarnFacade> quietObject() {
    RYX::LoggerInterface* saved = RYX::globalLogger;
    RYX::globalLogger = nullptr;
    auto object = std::make_unique<ZarnFacade>(validConfiguration());
    RYX::globalLogger = saved;
    return object;
  }
};

struct HostnameCase {
  const char* label;
  std::string identifier;
  int32_t kind;  // 0: accepted
  const char* message;
};

const char* const TooLong = "Hostname exceeds the maximum length of 100 chars";
const char* const Forbidden = "Hostname contains forbiden characters";

TEST_F(ErrorState, ValidateHostnameFollowsTheTableOfCases) {
  const HostnameCase cases[] = {
      {"100 bytes", std::string(100, 'a'), 0, nullptr},
      {"101 bytes", std::string(101, 'a'), RYX::InvalidHostnameLength, TooLong},
      {"101 bytes with a comma: length first", std::string(100, 'a') + ",", RYX::InvalidHostnameLength, TooLong},
      {"empty", "", RYX::InvalidHostnameLength, "Hostname is empty"},
      {"comma", "ab,c", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"blank", "ab c", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"tab", "\tabc", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"DEL", "abc\x7f", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"byte 0x80", "a\x80", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"byte 0xFF", "\xff", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"UTF-8 letter", "caf\xc3\xa9", RYX::ForbiddenHostnameCharacters, Forbidden},
      {"control byte", std::string("a\x01", 2), RYX::ForbiddenHostnameCharacters, Forbidden},
      {"NUL byte", std::string("a\0b", 3), RYX::ForbiddenHostnameCharacters, Forbidden},
      {"only ! and ~", "!~!~", 0, nullptr},
      {"printable ASCII", "Device-01_x.y:z/A@#$%^&*()[]{}<>?=+|;'\"`", 0, nullptr},
  };
  for (const HostnameCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto object = quietObject();
    logger.lines.clear();
    const bool accepted = object->validateHostname(c.identifier);
    EXPECT_EQ(accepted, c.kind == 0);
    EXPECT_EQ(object->getErrorKind(), c.kind);
    EXPECT_EQ(object->getErrorCode(), 0);
    EXPECT_EQ(object->getErrorSubcode(), 0);
    if (c.kind == 0) {
      EXPECT_TRUE(logger.lines.empty());
    } else {
      EXPECT_EQ(object->errorInfo().message, c.message);
      EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Error(c.message)}));
    }
  }
}

TEST_F(ErrorState, AcceptedIdentifierLeavesAnEarlierErrorStateAsItWas) {
  auto object = quietObject();
  ASSERT_FALSE(object->validateHostname("a,b"));
  ASSERT_TRUE(object->validateHostname(std::string(100, '~')));
  EXPECT_EQ(object->getErrorKind(), RYX::ForbiddenHostnameCharacters);
  EXPECT_EQ(object->errorInfo().message, Forbidden);
}

TEST_F(ErrorState, ReportErrorWritesTheTextThenTheMessageOfAFailure) {
  auto object = quietObject();
  logger.lines.clear();
  object->reportError(nullptr);
  EXPECT_TRUE(logger.lines.empty()) << "no text and no failure: nothing";
  object->reportError("a text");
  EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Error("a text")}));

  ASSERT_FALSE(object->validateHostname(""));
  logger.lines.clear();
  object->reportError("first");
  object->reportError(nullptr);
  EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Error("first"), Error("Hostname is empty"),
                                                   Error("Hostname is empty")}));
}

TEST_F(ErrorState, WithoutALoggerNothingIsWrittenAndTheStateIsTheSame) {
  auto object = quietObject();
  RYX::globalLogger = nullptr;
  EXPECT_FALSE(object->validateHostname("a b"));
  object->reportError("text");
  RYX::globalLogger = &logger;
  EXPECT_TRUE(logger.lines.empty());
  EXPECT_EQ(object->getErrorKind(), RYX::ForbiddenHostnameCharacters);
}

TEST_F(ErrorState, GettersAndVersionChangeNothing) {
  auto object = quietObject();
  ASSERT_FALSE(object->validateHostname(std::string(101, 'x')));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(object->getVersion(), "2.9.32.48");
    EXPECT_EQ(object->getErrorKind(), RYX::InvalidHostnameLength);
    EXPECT_EQ(object->getErrorCode(), 0);
    EXPECT_EQ(object->getErrorSubcode(), 0);
  }
  EXPECT_EQ(object->errorInfo().message, TooLong);
}

}  // namespace
}  // namespace ryxtest
