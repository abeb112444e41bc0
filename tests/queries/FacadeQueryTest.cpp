// The object's query operations against a scripted back office.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "queries/QueryFixture.h"

namespace ryxtest {
namespace {

class FacadeQuery : public QueryTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RYX::globalLogger, nullptr);
    RYX::globalLogger = &logger;
  }
  void TearDown() override { RYX::globalLogger = nullptr; }

  std::unique_ptr<RYX::ZarnFacade> object(const RYX::EnvironmentConfiguration& c) {
    auto result = std::make_unique<RYX::ZarnFacade>(c);
    logger.lines.clear();
    return result;
  }
  std::unique_ptr<RYX::ZarnFacade> object() { return object(configuration()); }

  static void expectState(const RYX::ZarnFacade& o, int32_t kind, int32_t subcode = 0) {
    EXPECT_EQ(o.getErrorKind(), kind);
    EXPECT_EQ(o.getErrorCode(), 0);
    EXPECT_EQ(o.getErrorSubcode(), subcode);
  }
  std::vector<LoggedLine> lastLines(std::size_t n) const {
    return std::vector<LoggedLine>(logger.lines.end() - std::min(n, logger.lines.size()),
                                   logger.lines.end());
  }
};

TEST_F(FacadeQuery, EntitlementDetailsAreReturnedAndTheStateIsCleared) {
  auto facade = object();
  facade->getDevices("", "a b");
  ASSERT_NE(facade->getErrorKind(), 0);
  server.enqueue(entitlementCount("1"));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-1", "")));
  logger.lines.clear();

  const std::list<RYX::EntitlementDetail>& result = facade->getEntitlementDetails("ENT-1", 10);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.front().entitlementId, "ENT-1");
  expectState(*facade, 0);
  EXPECT_EQ(logger.lines.front(), Debug("Started getting entitlement details"));
  EXPECT_EQ(lastLines(3), (std::vector<LoggedLine>{Debug("Entitlement details returned successfully"),
                                                   Debug("Destroying web service client"),
                                                   Debug("Web service client destroyed")}));
  EXPECT_EQ(server.requests().at(0).requestLine,
            "POST /backoffice/services/EntitlementOrderService HTTP/1.1");
  EXPECT_EQ(server.requests().at(0).header("Authorization"),
            "Basic cmVhZGVyOnJlYWRlci1wYXNzd29yZA==");
}

TEST_F(FacadeQuery, DevicesQueryWritesItsLinesInOrder) {
  auto facade = object();
  EXPECT_TRUE(facade->getDevices("", "").empty());
  expectState(*facade, 0);
  EXPECT_TRUE(server.requests().empty());
  ASSERT_GE(logger.lines.size(), 4u);
  EXPECT_EQ(logger.lines[0], Debug("Started get devices query"));
  EXPECT_EQ(logger.lines[1], Debug("Create manage device client object"));
  EXPECT_EQ(lastLines(4), (std::vector<LoggedLine>{Debug("DeviceID list is empty"),
                                                   Debug("Destroying web service client"),
                                                   Debug("Web service client destroyed"),
                                                   Debug("Finished get devices query")}));
}

TEST_F(FacadeQuery, AFailureOnALaterPageLeavesTheListEmpty) {
  auto facade = object();
  server.enqueue(entitlementCount("2"));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-1", "")));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-2", "")));
  server.enqueue(entitlementPageReply(entitlementStatus("FAILURE")));
  EXPECT_TRUE(facade->getEntitlementDetails("ENT", 1).empty());
  expectState(*facade, RYX::GeneralFailure);
  EXPECT_EQ(lastLines(3), (std::vector<LoggedLine>{Debug("Destroying web service client"),
                                                   Debug("Web service client destroyed"),
                                                   Error("Response Failure.")}));

  server.clear();
  server.enqueue(deviceCount("1"));
  server.enqueue(devicePage(device("D1", "")));
  server.enqueue(deviceCount("1"));
  server.enqueue(devicePageReply(deviceStatus("FAILURE")));
  EXPECT_TRUE(facade->getDevices("ACT", "DEV").empty());
  expectState(*facade, RYX::GeneralFailure);
  EXPECT_EQ(lastLines(2), (std::vector<LoggedLine>{Error("Response Failure."),
                                                   Debug("Finished get devices query")}));
}

TEST_F(FacadeQuery, ClientFailuresMapToTheirKinds) {
  int closedPort;
  {
    ScriptedServer gone;
    closedPort = gone.port();
  }
  RYX::EnvironmentConfiguration unreachable = configuration();
  unreachable.backOfficeURL = "http://127.0.0.1:" + std::to_string(closedPort);
  RYX::EnvironmentConfiguration badTls = configuration();
  badTls.backOfficeURL = "https://127.0.0.1:" + std::to_string(server.port());
  badTls.sslType = RYX::SslServerAuthentication;
  badTls.caCertificate = "/nonexistent/ca.pem";

  auto facade = object(unreachable);
  facade->getEntitlementDetails("ENT");
  expectState(*facade, RYX::ConnectionFailure);
  EXPECT_EQ(logger.lines.back(), Error("Soap error: 28"));

  facade = object(badTls);
  facade->getDevices("ACT", "");
  expectState(*facade, RYX::SslAuthorizationFailure);
  EXPECT_EQ(lastLines(2), (std::vector<LoggedLine>{Error("SSL authorization error"),
                                                   Debug("Finished get devices query")}));
  for (const LoggedLine& line : logger.lines) {
    EXPECT_NE(line.text, "Destroying web service client") << "the client was never built";
  }

  facade = object();
  server.enqueue(httpReply(401, "Unauthorized", {}, ""));
  facade->getEntitlementDetails("ENT");
  expectState(*facade, RYX::SoapFailure);
  EXPECT_EQ(logger.lines.back(), Error("Soap error: 401"));

  server.enqueue(entitlementCount("0"));
  facade->getEntitlementDetails("ENT");
  expectState(*facade, 0);
}

TEST_F(FacadeQuery, APageSizeBelowOneFailsBeforeAnythingIsSent) {
  auto facade = object();
  for (int32_t pageSize : {0, -5}) {
    logger.lines.clear();
    EXPECT_TRUE(facade->getEntitlementDetails("ENT", pageSize).empty());
    expectState(*facade, RYX::GeneralFailure);
    const std::string message =
        "Invalid page size " + std::to_string(pageSize) + ": it must be at least 1";
    EXPECT_EQ(logger.lines, (std::vector<LoggedLine>{Debug("Started getting entitlement details"),
                                                     Error(message)}));
    logger.lines.clear();
    EXPECT_TRUE(facade->getDevices("ACT", "DEV", pageSize).empty());
    expectState(*facade, RYX::GeneralFailure);
    EXPECT_EQ(logger.lines,
              (std::vector<LoggedLine>{Debug("Started get devices query"), Error(message)}));
  }
  facade->getDevices("ACT", "a,b", 0);
  EXPECT_EQ(facade->getErrorKind(), RYX::ForbiddenHostnameCharacters) << "the identifier is checked first";
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FacadeQuery, ShortFormsUseTheDefaultPageSizes) {
  auto facade = object();
  server.enqueue(entitlementCount("1"));
  server.enqueue(entitlementPage(""));
  server.enqueue(deviceCount("1"));
  server.enqueue(devicePage(""));
  facade->getEntitlementDetails("ENT");
  facade->getDevices("ACT", "");
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(elementText(requests[1].body, "ns1:batchSize"), "2000");
  EXPECT_EQ(elementText(requests[3].body, "ns2:batchSize"), "500");
}

TEST_F(FacadeQuery, TheEndpointIsTheURLWithTheServicePathAppended) {
  RYX::EnvironmentConfiguration c = configuration();
  c.backOfficeURL += "/";
  auto facade = object(c);
  server.setFallback(deviceCount("0"));
  facade->getDevices("ACT", "");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].requestLine,
            "POST //backoffice/services/ManageDeviceService HTTP/1.1");
}

TEST_F(FacadeQuery, EachListStaysValidUntilItsOwnOperationRunsAgain) {
  auto facade = object();
  server.enqueue(entitlementCount("1"));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-1", "")));
  const std::list<RYX::EntitlementDetail>& entitlements = facade->getEntitlementDetails("ENT-1");
  const RYX::EntitlementDetail* first = &entitlements.front();

  server.enqueue(deviceCount("1"));
  server.enqueue(devicePage(device("D1", "")));
  const std::list<RYX::DeviceRecord>& devices = facade->getDevices("ACT", "");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(first->entitlementId, "ENT-1") << "a devices call leaves the entitlement list alone";

  server.enqueue(entitlementCount("0"));
  EXPECT_TRUE(facade->getEntitlementDetails("ENT-2").empty());
  EXPECT_EQ(devices.front().deviceId, "D1");
}

}  // namespace
}  // namespace ryxtest

namespace ryxtest {
namespace {

// Throws when asked to write one particular line.
class LoggerFailingAt : public MemoryLogger {
 public:
  explicit LoggerFailingAt(std::string text) : text_(std::move(text)) {}
  void logDebug(const char* text) override {
    if (text_ == text) throw std::runtime_error("logger failed at: " + text_);
    MemoryLogger::logDebug(text);
  }

 private:
  std::string text_;
};

class FacadeQueryWithFailingLogger : public QueryTest {
 protected:
  void TearDown() override { RYX::globalLogger = nullptr; }
};

TEST_F(FacadeQueryWithFailingLogger, ALoggerExceptionInTheClientBecomesAGeneralFailure) {
  for (const char* line : {"Destroying web service client", "Run query again"}) {
    SCOPED_TRACE(line);
    RYX::EnvironmentConfiguration c = configuration();
    // The scripted server plays a Digest proxy, so the repeated call holds saved credentials.
    c.proxySettings.enabled = true;
    c.proxySettings.host = "127.0.0.1";
    c.proxySettings.port = std::to_string(server.port());
    c.proxySettings.userName = "proxy-user";
    c.proxySettings.password = "proxy-password";
    c.proxySettings.authenticationScheme = "Digest";
    RYX::ZarnFacade facade(c);
    LoggerFailingAt failing(line);
    RYX::globalLogger = &failing;
    server.clear();
    server.enqueue(httpReply(407, "Proxy Authentication Required",
                             {{"Proxy-Authenticate", "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\""}}, ""));
    server.setFallback(entitlementCount("0"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(facade.getEntitlementDetails("ENT", 10).empty());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(facade.getErrorKind(), RYX::GeneralFailure);
    EXPECT_EQ(failing.lines.back(), Error(std::string("logger failed at: ") + line));
    RYX::globalLogger = nullptr;
  }
}

}  // namespace
}  // namespace ryxtest
