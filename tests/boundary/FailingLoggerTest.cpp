// A host session through a logger library that throws: at each line of the session in
// turn (once, or from that line on), in "create" and in "destroy". Whatever line
// throws, the host is never terminated (a destructor that let the exception out would
// end this process), a failed query leaves its list empty, the count returns to zero
// and the logger library is released through its own handle.
//
// Run with LD_LIBRARY_PATH set to the folder of the throwing logger library.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "logging/LoggerRecord.h"
#include "queries/QueryFixture.h"
#include "ryx/ryx.h"
#include "support/ScriptedServer.h"

namespace ryxtest {
namespace {

class FailingLogger : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RYX::facadeCount, 0);
    ASSERT_EQ(RYX::globalLogger, nullptr);
    ASSERT_FALSE(loggerLibraryIsLoaded());
  }

  RYX::EnvironmentConfiguration configuration(const std::string& failure) const {
    RYX::EnvironmentConfiguration c;
    c.backOfficeURL = server.url();
    c.userName = "reader";
    c.password = "reader-password";
    c.timeout = 5;
    c.loggerParameter1 = record.path();
    c.loggerParameter2 = failure;
    return c;
  }

  // The back office's answers for the session's three queries, in order: entitlement
  // details with two records, one device, and a device query in pages of one whose
  // second page fails (the fallback answer, 500) after the first brought a record.
  void script() {
    server.clear();
    server.enqueue(entitlementCount("2"));
    server.enqueue(entitlementPage(simpleEntitlement("ENT-1", "") + simpleEntitlement("ENT-2", "")));
    server.enqueue(deviceCount("1"));
    server.enqueue(devicePage(device("DEV-1", entry("name", "value"))));
    server.enqueue(deviceCount("2"));
    server.enqueue(devicePage(device("DEV-2", "")));
  }

  // Runs one query operation as a host does, catching what the operation lets out.
  // A call that ends with an error kind must leave its list empty, unless the logger
  // threw at the operation's first line, before the list was touched.
  void query(const std::function<std::size_t()>& call, const std::function<bool()>& listEmpty,
             const char* startLine) {
    std::string thrown;
    try {
      const std::size_t records = call();
      outcomes.push_back({object->getErrorKind(), records});
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    if (thrown == startLine) return;
    if (object->getErrorKind() != RYX::NoError) {
      EXPECT_TRUE(listEmpty()) << "a failed call left records (logger threw at \"" << thrown << "\")";
    }
  }

  // The whole session; returns the log lines it wrote.
  std::vector<LoggedLine> session(const std::string& failure) {
    SCOPED_TRACE("logger failure \"" + failure + "\"");
    record.clear();
    script();
    outcomes.clear();
    object = nullptr;
    try {
      object = createRYX(configuration(failure));
    } catch (const std::exception&) {
    }
    if (object == nullptr) {
      EXPECT_EQ(RYX::facadeCount, 0);
      // A logger that the failed construction loaded stays loaded, its handle with it.
      EXPECT_EQ(RYX::loggerModule != nullptr, RYX::globalLogger != nullptr);
      EXPECT_EQ(RYX::loggerModule != nullptr, loggerLibraryIsLoaded());
      RYX::ZarnFacade::releaseLoggerLibrary();
      EXPECT_FALSE(loggerLibraryIsLoaded()) << "released through its own handle";
      return record.logLines();
    }
    auto* facade = static_cast<RYX::ZarnFacade*>(object);
    query([&] { return object->getEntitlementDetails("ENT", 10).size(); },
          [&] { return facade->entitlementDetails().empty(); }, "Started getting entitlement details");
    query([&] { return object->getDevices("ACT", "", 10).size(); },
          [&] { return facade->devices().empty(); }, "Started get devices query");
    query([&] { return object->getDevices("ACT-2", "", 1).size(); },
          [&] { return facade->devices().empty(); }, "Started get devices query");
    destroyRYX(object);
    object = nullptr;
    EXPECT_EQ(RYX::facadeCount, 0);
    EXPECT_EQ(RYX::globalLogger, nullptr);
    EXPECT_EQ(RYX::loggerModule, nullptr);
    EXPECT_FALSE(loggerLibraryIsLoaded());
    return record.logLines();
  }

  struct Outcome {
    int32_t kind;
    std::size_t records;
    bool operator==(const Outcome& other) const {
      return kind == other.kind && records == other.records;
    }
  };

  ScriptedServer server;
  LoggerRecord record;
  RYX::TamberloInterface* object = nullptr;
  std::vector<Outcome> outcomes;  // of the queries that returned
};

TEST_F(FailingLogger, NoLineOfASessionTerminatesTheHost) {
  const std::vector<LoggedLine> lines = session("never");
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{RYX::NoError, 2}, {RYX::NoError, 1}, {RYX::SoapFailure, 0}}));
  // The session reaches the places where a logger failure used to end the host or
  // leave records behind.
  for (const char* text : {"Run query", "Entitlement details returned successfully",
                           "Destroying web service client", "Releasing RYX object"}) {
    bool found = false;
    for (const LoggedLine& line : lines) found = found || line.text == text;
    EXPECT_TRUE(found) << text;
  }
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n) + ": " + lines[n - 1].text);
    session("once:" + std::to_string(n));
    session("from:" + std::to_string(n));
  }
}

TEST_F(FailingLogger, ASuccessfulQueryWhoseLastLineThrowsReturnsNoRecords) {
  const std::vector<LoggedLine> lines = session("never");
  std::size_t at = 0;
  while (at < lines.size() && lines[at].text != "Entitlement details returned successfully") ++at;
  ASSERT_LT(at, lines.size());
  script();
  object = createRYX(configuration("once:" + std::to_string(at + 1)));
  const std::list<RYX::EntitlementDetail>& details = object->getEntitlementDetails("ENT", 10);
  EXPECT_EQ(object->getErrorKind(), RYX::GeneralFailure);
  EXPECT_TRUE(details.empty());
  destroyRYX(object);
}

TEST_F(FailingLogger, ALibraryWhoseCreateThrowsIsClosedAgain) {
  EXPECT_THROW(createRYX(configuration("create")), std::runtime_error);
  EXPECT_EQ(RYX::facadeCount, 0);
  EXPECT_EQ(RYX::globalLogger, nullptr);
  EXPECT_EQ(RYX::loggerModule, nullptr);
  EXPECT_FALSE(loggerLibraryIsLoaded());
}

TEST_F(FailingLogger, ADestroyThatThrowsStillUnloadsTheLibrary) {
  session("destroy");
  ASSERT_FALSE(record.lines().empty());
  EXPECT_EQ(record.lines().back().event, "destroy");
}

}  // namespace
}  // namespace ryxtest
