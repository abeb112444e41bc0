// The devices query against a scripted back office.
#include <string>
#include <vector>

#include "queries/QueryFixture.h"
#include "webservices/ManageDeviceClient.h"

namespace ryxtest {
namespace {

using RYX::ManageDeviceClient;

class DeviceQuery : public QueryTest {
 protected:
  std::list<RYX::DeviceRecord> query(const std::string& activationId, const std::string& deviceId,
                                     int32_t pageSize) {
    ManageDeviceClient client(configuration(), endpoint("ManageDeviceService"), &logger);
    return client.queryDevices(activationId, deviceId, pageSize);
  }
  static std::string search(const std::string& member, const std::string& value) {
    return "<ns2:" + member + "><ns2:value>" + value + "</ns2:value><ns2:searchType>EQUALS</ns2:searchType></ns2:" +
           member + ">";
  }
};

TEST_F(DeviceQuery, BothIdentifiersEmptySendNothing) {
  EXPECT_TRUE(query("", "", 10).empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(queryLines(), (std::vector<LoggedLine>{Debug("Started get devices query (gsoap)"),
                                                   Debug("Finished get devices query (gsoap)")}));
}

TEST_F(DeviceQuery, ActivationPassComesFirstAndEachPassPagesFromOne) {
  server.enqueue(deviceCount("100"));
  server.enqueue(devicePage(device("D1", "")));
  server.enqueue(devicePage(device("D2", "")));
  server.enqueue(devicePage(""));
  server.enqueue(deviceCount("1"));
  server.enqueue(devicePage(device("D3", "")));

  const std::list<RYX::DeviceRecord> result = query("ACT-1", "DEV-1", 50);
  std::vector<std::string> ids;
  for (const auto& record : result) ids.push_back(record.deviceId);
  EXPECT_EQ(ids, (std::vector<std::string>{"D1", "D2", "D3"}));

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 6u);
  const std::string activation = "<ns2:queryParams>" + search("addOnActivationId", "ACT-1") + "</ns2:queryParams>";
  const std::string deviceOnly = "<ns2:queryParams>" + search("deviceId", "DEV-1") + "</ns2:queryParams>";
  EXPECT_NE(requests[0].body.find("<ns2:getDeviceCountRequest>" + activation), std::string::npos)
      << requests[0].body;
  EXPECT_NE(requests[4].body.find("<ns2:getDeviceCountRequest>" + deviceOnly), std::string::npos);
  const struct {
    std::size_t request;
    const std::string& params;
    int page;
  } pages[] = {{1, activation, 1}, {2, activation, 2}, {3, activation, 3}, {5, deviceOnly, 1}};
  for (const auto& p : pages) {
    EXPECT_NE(requests[p.request].body.find(
                  "<ns2:getDevicesRequest>" + p.params +
                  "<ns2:deviceResponseConfig><ns2:vendorDictionary>true</ns2:vendorDictionary>"
                  "</ns2:deviceResponseConfig><ns2:pageNumber>" +
                  std::to_string(p.page) + "</ns2:pageNumber><ns2:batchSize>50</ns2:batchSize>"),
              std::string::npos)
        << requests[p.request].body;
  }

  std::vector<LoggedLine> expected = {Debug("Started get devices query (gsoap)")};
  const auto pass = [&](int pages, const std::vector<bool>& hasDevices) {
    expected.push_back(Debug("Get number of devices"));
    expected.push_back(Debug("Run query"));
    expected.push_back(Debug("Information was properly retrieved"));
    expected.push_back(Debug("Device count was properly set"));
    for (int page = 1; page <= pages; ++page) {
      const std::string of = "Page " + std::to_string(page) + " of " + std::to_string(pages);
      expected.push_back(Debug("Get devices query. " + of));
      expected.push_back(Debug("Run query"));
      expected.push_back(Debug("Information was properly retrieved."));
      if (hasDevices[page - 1]) {
        expected.push_back(Debug("Device id was properly retrieved"));
      } else {
        expected.push_back(Debug("Get devices query returned no data. " + of));
      }
    }
  };
  pass(3, {true, true, false});
  pass(1, {true});
  expected.push_back(Debug("Finished get devices query (gsoap)"));
  EXPECT_EQ(queryLines(), expected);
}

TEST_F(DeviceQuery, EqualIdentifiersSearchBothMembersInTwoPasses) {
  server.setFallback(deviceCount("0"));
  query("SAME", "SAME", 10);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RecordedRequest& request : requests) {
    EXPECT_NE(request.body.find("<ns2:queryParams>" + search("deviceId", "SAME") +
                                search("addOnActivationId", "SAME") + "</ns2:queryParams>"),
              std::string::npos)
        << request.body;
  }
}

TEST_F(DeviceQuery, CountsWithoutPages) {
  const struct {
    const char* label;
    ScriptedReply reply;
    bool countLine;
  } cases[] = {
      {"no responseData", deviceCountReply(deviceStatus("SUCCESS")), false},
      {"no count", deviceCountReply(deviceStatus("SUCCESS") + "<ns2:responseData/>"), false},
      {"zero", deviceCount("0"), true},
      {"negative", deviceCount("-3"), true},
      {"letters", deviceCount("many"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server.clear();
    logger.lines.clear();
    server.enqueue(c.reply);
    EXPECT_TRUE(query("ACT", "", 10).empty());
    EXPECT_EQ(server.requests().size(), 1u);
    std::vector<LoggedLine> expected = {Debug("Started get devices query (gsoap)"),
                                        Debug("Get number of devices"), Debug("Run query"),
                                        Debug("Information was properly retrieved")};
    if (c.countLine) expected.push_back(Debug("Device count was properly set"));
    expected.push_back(Debug("Finished get devices query (gsoap)"));
    EXPECT_EQ(queryLines(), expected);
  }
}

TEST_F(DeviceQuery, RecordsFollowTheResponse) {
  server.enqueue(deviceCount("2"));
  server.enqueue(devicePage(
      device("D1", entry("b", "x") + entry("b", "y") + entry("B", "upper") + entry("a", "") +
                       entry("", "no name") + element("ns2:entry", element("ns2:name", "novalue")) +
                       "<ns2:entry xsi:nil=\"true\"/>") +
      element("ns2:device", element("ns2:deviceIdentifier", "")) + "<ns2:device xsi:nil=\"true\"/>" +
      element("ns2:device", "")));
  server.enqueue(devicePageReply(deviceStatus("SUCCESS")));

  const std::list<RYX::DeviceRecord> result = query("ACT", "", 2);
  ASSERT_EQ(result.size(), 3u) << "the nil device adds nothing";
  EXPECT_EQ(result.front().deviceId, "D1");
  EXPECT_EQ(result.front().vendorDictionary,
            (std::map<std::string, std::string>{{"B", "upper"}, {"b", "x"}}));
  for (auto it = std::next(result.begin()); it != result.end(); ++it) {
    EXPECT_EQ(it->deviceId, "");
    EXPECT_TRUE(it->vendorDictionary.empty());
  }
  int dictionaryLines = 0, idLines = 0;
  for (const LoggedLine& line : logger.lines) {
    dictionaryLines += line.text == "Vendor dictionary operation";
    idLines += line.text == "Device id was properly retrieved";
  }
  EXPECT_EQ(dictionaryLines, 3) << "one per insertion attempt of a complete entry";
  EXPECT_EQ(idLines, 1);
  EXPECT_EQ(server.requests().size(), 3u) << "a page without responseData still ends normally";
}

// Every page's answer is freed once its records are copied; a Digest proxy that first
// asks on the fifth page is still answered, with the challenge of that 407, and the query
// returns every record.
TEST_F(DeviceQuery, DigestChallengeOnTheFifthPageIsAnswered) {
  RYX::EnvironmentConfiguration c = configuration();
  c.proxySettings.host = "127.0.0.1";
  c.proxySettings.port = std::to_string(server.port());
  c.proxySettings.userName = "proxy-user";
  c.proxySettings.password = "proxy-password";
  c.proxySettings.enabled = true;
  c.proxySettings.authenticationScheme = "Digest";
  server.enqueue(deviceCount("5"));
  for (const char* id : {"D1", "D2", "D3", "D4"}) {
    server.enqueue(devicePage(device(id, entry("site", std::string(id) + "-site"))));
  }
  server.enqueue(httpReply(407, "Proxy Authentication Required",
                           {{"Proxy-Authenticate",
                             "Digest realm=\"paging\", nonce=\"page5nonce\", qop=\"auth\", "
                             "opaque=\"op5\""}},
                           ""));
  server.enqueue(devicePage(device("D5", entry("site", "D5-site"))));
  server.enqueue(devicePage(""));

  testing::internal::CaptureStderr();
  std::list<RYX::DeviceRecord> result;
  {
    ManageDeviceClient client(c, endpoint("ManageDeviceService"), &logger);
    result = client.queryDevices("ACT-1", "", 1);
  }
  testing::internal::GetCapturedStderr();

  std::vector<std::string> ids;
  for (const auto& record : result) {
    ids.push_back(record.deviceId);
    EXPECT_EQ(record.vendorDictionary.at("site"), record.deviceId + "-site");
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"D1", "D2", "D3", "D4", "D5"}));
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 8u);
  for (std::size_t i : {5, 6}) {
    EXPECT_NE(requests[i].body.find("<ns2:pageNumber>5</ns2:pageNumber>"), std::string::npos) << i;
  }
  EXPECT_FALSE(requests[5].hasHeader("Proxy-Authorization"));
  const std::string answer = requests[6].header("Proxy-Authorization");
  EXPECT_EQ(answer.rfind("Digest realm=\"paging\", username=\"proxy-user\", nonce=\"page5nonce\", ", 0),
            0u)
      << answer;
  EXPECT_NE(answer.find("nc=00000001"), std::string::npos) << answer;
  EXPECT_NE(answer.find(", opaque=\"op5\", qop=\"auth\""), std::string::npos) << answer;
  EXPECT_FALSE(requests[7].hasHeader("Proxy-Authorization"));
}

TEST_F(DeviceQuery, FailuresAreLoggedAndThrownAndEndTheQuery) {
  ScriptedReply closed;
  closed.closeWithoutReply = true;
  const struct {
    const char* label;
    std::vector<ScriptedReply> replies;
    LoggedLine errorLine;
    bool soapError;
  } cases[] = {
      {"second pass count: connection closed",
       {deviceCount("0"), closed},
       Error("Error occurred during geting device count, errCode: -1"), true},
      {"count: status FAILURE", {deviceCountReply(deviceStatus("FAILURE"))},
       Error("Error occurred during getting device count, status: 1"), false},
      {"count: no status information", {deviceCountReply("")},
       Error("Error occurred during getting device count, statusInfo: NULL"), false},
      {"page: HTTP 404", {deviceCount("5"), httpReply(404, "Not Found", {}, "")},
       Error("Error occurred during geting device query, errCode: 404"), true},
      {"page: status FAILURE", {deviceCount("5"), devicePageReply(deviceStatus("FAILURE"))},
       Error("Error occurred during getting device query,  status: 1"), false},
      {"page: no status information", {deviceCount("5"), devicePageReply("")},
       Error("Error occurred during getting device query,  statusInfo: NULL"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server.clear();
    logger.lines.clear();
    for (const ScriptedReply& reply : c.replies) server.enqueue(reply);
    std::vector<LoggedLine> expectedErrors = {c.errorLine};
    try {
      query("ACT", "DEV", 10);
      ADD_FAILURE() << "no exception";
    } catch (const RYX::SoapError& e) {
      EXPECT_TRUE(c.soapError);
      expectedErrors.push_back(Error(e.faultText));
    } catch (const RYX::ResponseError&) {
      EXPECT_FALSE(c.soapError);
    }
    std::vector<LoggedLine> errors;
    for (const LoggedLine& line : logger.lines) {
      if (line.event == "logError") errors.push_back(line);
      EXPECT_NE(line.text, "Finished get devices query (gsoap)");
    }
    EXPECT_EQ(errors, expectedErrors);
    EXPECT_EQ(server.requests().size(), c.replies.size());
  }
}

}  // namespace
}  // namespace ryxtest
