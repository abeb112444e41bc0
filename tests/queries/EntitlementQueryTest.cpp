// The entitlement details query against a scripted back office.
#include <limits>
#include <string>
#include <vector>

#include "queries/QueryFixture.h"
#include "webservices/EntitlementOrderClient.h"

namespace ryxtest {
namespace {

using RYX::EntitlementOrderClient;

class EntitlementQuery : public QueryTest {
 protected:
  std::list<RYX::EntitlementDetail> query(const std::string& id, int32_t pageSize) {
    EntitlementOrderClient client(configuration(), endpoint("EntitlementOrderService"), &logger);
    return client.queryEntitlementDetails(id, pageSize);
  }
  std::vector<RecordedRequest> pageRequests() const {
    std::vector<RecordedRequest> all = server.requests();
    return std::vector<RecordedRequest>(all.begin() + (all.empty() ? 0 : 1), all.end());
  }
};

TEST_F(EntitlementQuery, CountsThenFetchesEveryPageAndLogsEachStep) {
  server.enqueue(entitlementCount("40"));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-1", "")));
  server.enqueue(entitlementPage(""));
  server.enqueue(entitlementPage(simpleEntitlement("ENT-2", "")));

  const std::list<RYX::EntitlementDetail> result = query("ENT", 20);

  std::vector<std::string> ids;
  for (const auto& detail : result) ids.push_back(detail.entitlementId);
  EXPECT_EQ(ids, (std::vector<std::string>{"ENT-1", "ENT-2"}));

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].body.find("<ns1:getEntitlementCountRequest><ns1:queryParams><ns1:entitlementId>"
                                  "<ns1:value>ENT</ns1:value><ns1:searchType>EQUALS</ns1:searchType>"),
            std::string::npos)
      << requests[0].body;
  for (int page = 1; page <= 3; ++page) {
    const std::string& body = requests[page].body;
    EXPECT_EQ(elementText(body, "ns1:batchSize"), "20");
    EXPECT_EQ(elementText(body, "ns1:pageNumber"), std::to_string(page));
    EXPECT_LT(body.find("<ns1:batchSize>"), body.find("<ns1:pageNumber>"));
    EXPECT_NE(body.find("<ns1:value>ENT</ns1:value>"), std::string::npos);
  }

  std::vector<LoggedLine> expected = {Debug("Started getting entitlement details (gsoap)"),
                                      Debug("Get number of entitlements"), Debug("Run query"),
                                      Debug("Information was properly retrieved")};
  for (int page = 1; page <= 3; ++page) {
    expected.push_back(Debug("Get entitlement details (request " + std::to_string(page) + " of 3)"));
    expected.push_back(Debug("Run query"));
    expected.push_back(Debug("Information was properly retrieved."));
  }
  expected.push_back(Debug("Finished getting entitlement details (gsoap)"));
  EXPECT_EQ(queryLines(), expected);
}

TEST_F(EntitlementQuery, PageCountIsCountDividedByPageSizePlusOne) {
  const struct {
    const char* count;  // null: no count element
    int32_t pageSize;
    std::size_t pages;
  } cases[] = {
      {nullptr, 20, 0}, {"0", 20, 0},  {"-3", 20, 0}, {"letters", 20, 0}, {"1", 20, 1},
      {"39", 20, 2},    {"40", 20, 3}, {" 12abc", 5, 3},
      {"99999999999", std::numeric_limits<int32_t>::max(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count != nullptr ? c.count : "(absent)");
    server.clear();
    server.enqueue(c.count != nullptr ? entitlementCount(c.count)
                                      : entitlementCountReply(entitlementStatus("SUCCESS")));
    server.setFallback(entitlementPage(""));
    EXPECT_TRUE(query("ENT", c.pageSize).empty());
    EXPECT_EQ(pageRequests().size(), c.pages);
  }
}

TEST_F(EntitlementQuery, RecordsFollowTheResponse) {
  const std::string fullItem = element(
      "ns1:lineItems",
      element("ns1:activationId", element("ns1:id", "ACT-A")) +
          element("ns1:licenseModel", "<ns1:name>whatever</ns1:name>") +
          element("ns1:licenseModelAttributes",
                  element("ns1:attribute", element("ns1:attributeName", "SEATS") +
                                               element("ns1:stringValue", "first")) +
                      element("ns1:attribute", element("ns1:attributeName", "SEATS") +
                                                   element("ns1:stringValue", "second")) +
                      element("ns1:attribute", element("ns1:attributeName", "NOVALUE")) +
                      element("ns1:attribute", element("ns1:attributeName", "") +
                                                   element("ns1:stringValue", "empty key")) +
                      "<ns1:attribute xsi:nil=\"true\"/>") +
          element("ns1:numberOfCopies", "99999999999") +
          element("ns1:term", element("ns1:numDuration", "30") + element("ns1:durationUnit", "DAYS")) +
          element("ns1:expirationDate", "2027-01-31") +
          element("ns1:entitledProducts",
                  element("ns1:entitledProduct",
                          element("ns1:product", element("ns1:primaryKeys",
                                                         element("ns1:name", "P1") +
                                                             element("ns1:version", "1.0")))) +
                      element("ns1:entitledProduct", "") +
                      element("ns1:entitledProduct", element("ns1:product", "")) +
                      element("ns1:entitledProduct",
                              element("ns1:product", element("ns1:primaryKeys",
                                                             element("ns1:name", "P1") +
                                                                 element("ns1:version", "1.0"))))) +
          element("ns1:numberOfRemainingCopies", "7") + element("ns1:isTrustedType", "true"));
  const std::string permanentItem = element(
      "ns1:lineItems",
      element("ns1:numberOfCopies", " 5x") + element("ns1:isPermanent", "1") +
          element("ns1:expirationDate", "2020-01-01") +
          element("ns1:licenseModelAttributes",
                  element("ns1:attribute", element("ns1:attributeName", "IGNORED") +
                                               element("ns1:stringValue", "no model"))));
  const std::string termItem = element(
      "ns1:lineItems",
      element("ns1:term", element("ns1:numDuration", "") + element("ns1:durationUnit", "YEARS")));
  const std::string oddUnitItem = element(
      "ns1:lineItems",
      element("ns1:term", element("ns1:numDuration", "30") + element("ns1:durationUnit", "9")));
  server.enqueue(entitlementCount("3"));
  server.enqueue(entitlementPage(
      simpleEntitlement("ENT-1", fullItem + "<ns1:lineItems xsi:nil=\"true\"/>" + permanentItem +
                                     termItem + oddUnitItem) +
      "<ns1:entitlement xsi:nil=\"true\"/>" + element("ns1:entitlement", "<ns1:bulkEntitlement/>") +
      element("ns1:entitlement", element("ns1:simpleEntitlement", ""))));

  const std::list<RYX::EntitlementDetail> result = query("ENT-1", 10);
  ASSERT_EQ(result.size(), 2u) << "the nil and the bulk entitlement are skipped";
  EXPECT_EQ(result.back().entitlementId, "");
  EXPECT_TRUE(result.back().lineItems.empty());

  const RYX::EntitlementDetail& detail = result.front();
  EXPECT_EQ(detail.entitlementId, "ENT-1");
  ASSERT_EQ(detail.lineItems.size(), 4u);
  auto item = detail.lineItems.begin();
  EXPECT_EQ(item->activationId, "ACT-A");
  EXPECT_EQ(item->expirationDate, "2027-01-31");
  EXPECT_FALSE(item->isPermanent);
  EXPECT_EQ(item->term, "30 DAYS");
  EXPECT_TRUE(item->isTrustedType);
  EXPECT_EQ(item->numberOfCopies, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(item->numberOfRemainingCopies, 7);
  EXPECT_EQ(item->licenseModelAttributes,
            (std::map<std::string, std::string>{{"", "empty key"}, {"NOVALUE", ""}, {"SEATS", "first"}}));
  EXPECT_EQ(item->entitledProducts,
            (std::list<std::pair<std::string, std::string>>{{"P1", "1.0"}, {"P1", "1.0"}}));

  ++item;
  EXPECT_EQ(item->activationId, "");
  EXPECT_TRUE(item->isPermanent);
  EXPECT_EQ(item->expirationDate, "Permanent");
  EXPECT_EQ(item->term, "");
  EXPECT_FALSE(item->isTrustedType);
  EXPECT_EQ(item->numberOfCopies, 5);
  EXPECT_EQ(item->numberOfRemainingCopies, 0);
  EXPECT_TRUE(item->licenseModelAttributes.empty()) << "attributes count only with a license model";
  EXPECT_TRUE(item->entitledProducts.empty());

  ++item;
  EXPECT_EQ(item->term, " YEARS");
  ++item;
  EXPECT_EQ(item->term, "30 ") << "a unit outside the four gives no word";
}

TEST_F(EntitlementQuery, AnEmptyIdentifierIsSentAsAnEmptyEqualsValue) {
  server.enqueue(entitlementCount("0"));
  query("", 10);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string body = server.requests()[0].body;
  EXPECT_NE(body.find("<ns1:entitlementId><ns1:value/><ns1:searchType>EQUALS"),
            std::string::npos)
      << body;
}

struct FailureCase {
  const char* label;
  std::vector<ScriptedReply> replies;
  std::vector<LoggedLine> errorLines;  // the fault text line, if any, is checked apart
  bool soapError;
  int code;
};

TEST_F(EntitlementQuery, FailuresAreLoggedAndThrownAndEndTheQuery) {
  const ScriptedReply count2 = entitlementCount("2");
  const ScriptedReply ok = entitlementPage(simpleEntitlement("ENT-1", ""));
  ScriptedReply closed;
  closed.closeWithoutReply = true;
  const FailureCase cases[] = {
      {"count: connection closed", {closed},
       {Error("Error occurred during getting number of entitlements. Error code: -1.")}, true, -1},
      {"count: status FAILURE", {entitlementCountReply(entitlementStatus("FAILURE"))},
       {Error("Error occurred during getting number of entitlements. Status: 1.")}, false, 0},
      {"count: no status information", {entitlementCountReply(element("ns1:count", "3"))},
       {Error("Error occurred during getting number of entitlements. Empty status information.")},
       false, 0},
      {"page 2: status FAILURE", {count2, ok, entitlementPageReply(entitlementStatus("FAILURE"))},
       {Error("Error occurred during getting entitlement details. Status:  1.")}, false, 0},
      {"page 2: no status information", {count2, ok, entitlementPageReply("")},
       {Error("Error occurred during getting entitlement details. Empty status information.")},
       false, 0},
      {"page 2: HTTP 500", {count2, ok, httpReply(500, "Internal Server Error", {}, "")},
       {Error("Error occurred during getting entitlement details. Error code: 500")}, true, 500},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    server.clear();
    logger.lines.clear();
    for (const ScriptedReply& reply : c.replies) server.enqueue(reply);
    server.setFallback(ok);
    std::vector<LoggedLine> errors;
    try {
      query("ENT", 1);
      ADD_FAILURE() << "no exception";
    } catch (const RYX::SoapError& e) {
      EXPECT_TRUE(c.soapError);
      EXPECT_EQ(e.code, c.code);
      errors = c.errorLines;
      errors.push_back(Error(e.faultText));
    } catch (const RYX::ResponseError& e) {
      EXPECT_FALSE(c.soapError);
      EXPECT_STREQ(e.what(), "Response Failure.");
      errors = c.errorLines;
    }
    std::vector<LoggedLine> logged;
    for (const LoggedLine& line : logger.lines) {
      if (line.event == "logError") logged.push_back(line);
    }
    EXPECT_EQ(logged, errors);
    EXPECT_EQ(server.requests().size(), c.replies.size()) << "nothing is requested after a failure";
    for (const LoggedLine& line : logger.lines) {
      EXPECT_NE(line.text, "Finished getting entitlement details (gsoap)");
    }
  }
}

TEST_F(EntitlementQuery, ARefusedConnectionIsATcpError) {
  int port;
  {
    ScriptedServer gone;
    port = gone.port();
  }
  RYX::EnvironmentConfiguration c = configuration();
  EntitlementOrderClient client(c, "http://127.0.0.1:" + std::to_string(port) + "/x", &logger);
  try {
    client.queryEntitlementDetails("ENT", 10);
    FAIL() << "no exception";
  } catch (const RYX::SoapError& e) {
    EXPECT_EQ(e.code, SOAP_TCP_ERROR);
  }
  EXPECT_EQ(queryLines().at(3),
            Error("Error occurred during getting number of entitlements. Error code: 28."));
}

}  // namespace
}  // namespace ryxtest
