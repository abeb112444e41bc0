// The query runner against a scripted server that plays the back office or an HTTP
// proxy: credentials on every request, the single repeated call after a 407 under
// "Digest", the receive timeout and a refused connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/ClientFixture.h"
#include "support/Md5.h"
#include "support/PeerProcess.h"
#include "webservices/Exceptions.h"

namespace ryxtest {
namespace {

using RYX::EnvironmentConfiguration;

constexpr char ProxyUser[] = "proxyuser";
constexpr char ProxyPassword[] = "proxy-secret";
// Where the back office would be; through a proxy only the URL in the request line uses it.
constexpr char FarBackOffice[] = "http://127.0.0.1:9";

// Returns the value of name="value" (or name=value) in a Digest header value.
std::string attribute(const std::string& value, const std::string& name) {
  std::size_t at = value.find(" " + name + "=");
  if (at == std::string::npos) at = value.find(name + "=") == 0 ? 0 : std::string::npos;
  if (at == std::string::npos) return "";
  at = value.find('=', at) + 1;
  if (value[at] == '"') return value.substr(at + 1, value.find('"', at + 1) - at - 1);
  return value.substr(at, value.find_first_of(", ", at) - at);
}

class QueryRunner : public ::testing::Test {
 protected:
  // A client whose proxy (when enabled) is the scripted server.
  std::unique_ptr<TestClient> client(const std::string& scheme, bool proxyEnabled,
                                     const std::string& backOffice) {
    EnvironmentConfiguration config = baseConfiguration(backOffice);
    config.proxySettings = proxyAt("127.0.0.1", server.port(), ProxyUser, ProxyPassword, scheme);
    config.proxySettings.enabled = proxyEnabled;
    auto result = std::make_unique<TestClient>(config, countEndpoint(backOffice), &logger);
    logger.lines.clear();
    return result;
  }
  std::unique_ptr<TestClient> directClient() { return client("", false, server.url()); }
  std::unique_ptr<TestClient> proxiedClient(const std::string& scheme) {
    return client(scheme, true, FarBackOffice);
  }

  // Checks a Digest answer to digestChallenge() for a POST of the count path.
  static void expectDigestAnswer(const RecordedRequest& request, const std::string& nonce,
                                 const std::string& nc) {
    const std::string value = request.header("Proxy-Authorization");
    ASSERT_TRUE(startsWith(value, "Digest realm=\"scripted\", username=\"proxyuser\", nonce=\"" +
                                      nonce + "\", uri=\"" + CountPath + "\", nc=" + nc +
                                      ", cnonce=\""))
        << value;
    const std::string cnonce = attribute(value, "cnonce");
    const std::string ha1 = md5Hex(std::string(ProxyUser) + ":scripted:" + ProxyPassword);
    const std::string ha2 = md5Hex(std::string("POST:") + CountPath);
    EXPECT_EQ(attribute(value, "response"),
              md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2))
        << "the answer was not computed from the proxy credentials";
    EXPECT_NE(value.find(", opaque=\"5ccc069c403ebaf9\", qop=\"auth\""), std::string::npos)
        << value;
  }

  ScriptedServer server;
  MemoryLogger logger;
};

// Without an http or https scheme the runtime would send no HTTP request at all (a bare
// envelope, answered with whatever the peer makes of it); a "%" that starts no escape
// makes no URL either.
TEST_F(QueryRunner, AnEndpointWithoutHttpOrHttpsSchemeThrowsWrongEndpointAndSendsNothing) {
  const std::string hostAndPath = "//127.0.0.1:" + std::to_string(server.port()) + CountPath;
  const std::string withUser = "http://u%zz@" + hostAndPath.substr(2);
  for (const std::string& endpoint :
       {std::string(), "htps:" + hostAndPath, "ftp:" + hostAndPath, hostAndPath.substr(2), "http" + hostAndPath,
        " http:" + hostAndPath, withUser, "http:" + hostAndPath + "%", "http:" + hostAndPath + "%4"}) {
    SCOPED_TRACE("endpoint \"" + endpoint + "\"");
    EnvironmentConfiguration config = baseConfiguration(server.url());
    TestClient wrong(config, endpoint, &logger);
    logger.lines.clear();
    try {
      wrong.count();
      ADD_FAILURE() << "no exception";
    } catch (const RYX::WebServiceClientError& error) {
      EXPECT_EQ(error.type, RYX::WrongEndpoint);
      EXPECT_STREQ(error.what(), "Wrong endpoint");
    }
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_EQ(wrong.context()->soap_endpoint, nullptr);
    EXPECT_EQ(wrong.context()->userid, nullptr);
  }
  EXPECT_TRUE(server.requests().empty());
}

// The scheme is compared without regard to case, as the runtime reads it.
TEST_F(QueryRunner, HttpAndHttpsSchemesInAnyCaseAreSent) {
  const std::string hostAndPath = "//127.0.0.1:" + std::to_string(server.port()) + CountPath;
  for (const char* scheme : {"http:", "HTTP:", "hTtP:"}) {
    server.enqueue(countSuccess());
    EnvironmentConfiguration config = baseConfiguration(server.url());
    TestClient right(config, scheme + hostAndPath + "%3f", &logger);
    EXPECT_EQ(right.count(), SOAP_OK) << scheme;
  }
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_TRUE(RYX::hasHttpScheme("HTTPS://back.office/"));
  EXPECT_TRUE(RYX::hasHttpScheme("https:"));
  EXPECT_FALSE(RYX::hasHttpScheme("https"));
}

TEST_F(QueryRunner, ACallAnsweredAtOnceLogsOneLineAndCarriesTheBackOfficeCredentials) {
  server.enqueue(countSuccess());
  auto c = directClient();
  EXPECT_EQ(c->count(), SOAP_OK);
  EXPECT_EQ(logger.lines, singleCallLines());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, std::string("POST ") + CountPath + " HTTP/1.1");
  EXPECT_TRUE(carries(requests[0], "Authorization", BackOfficeBasic));
  EXPECT_TRUE(carries(requests[0], "Proxy-Authorization", ""));
}

TEST_F(QueryRunner, EmptyCredentialsStillSendBasicAuthorizationOfTheLoneColon) {
  server.enqueue(countSuccess());
  EnvironmentConfiguration config = baseConfiguration(server.url());
  config.userName = "";
  config.password = "";
  TestClient c(config, countEndpoint(server.url()), &logger);
  EXPECT_EQ(c.count(), SOAP_OK);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(carries(requests[0], "Authorization", "Basic Og=="));
}

// The scripted server as a Digest proxy: the first request goes out without proxy
// credentials, draws the challenge, and the single repeat answers it.
TEST_F(QueryRunner, ADigestChallengeIsAnsweredByExactlyOneRepeatedCall) {
  struct Case {
    const char* name;
    ScriptedReply secondReply;
    int expected;
  };
  const Case cases[] = {{"accepted", countSuccess(), SOAP_OK},
                        {"refused again", digestChallenge(), 407},
                        {"bad gateway", httpReply(502, "Bad Gateway", {}, ""), 502}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear();
    server.enqueue(digestChallenge());
    server.enqueue(c.secondReply);
    auto client = proxiedClient("Digest");
    EXPECT_EQ(client->count(), c.expected);
    EXPECT_EQ(logger.lines, repeatedCallLines());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(request.requestLine,
                std::string("POST ") + FarBackOffice + CountPath + " HTTP/1.1");
      EXPECT_TRUE(carries(request, "Authorization", BackOfficeBasic));
    }
    EXPECT_TRUE(carries(requests[0], "Proxy-Authorization", ""));
    expectDigestAnswer(requests[1], "dcd98b7102dd2f0e8b11d0f600bfb0c0", "00000001");
    // Released: the next call starts without proxy credentials.
    EXPECT_EQ(client->context()->proxy_userid, nullptr);
    EXPECT_EQ(client->context()->proxy_passwd, nullptr);
  }
}

TEST_F(QueryRunner, EveryCallOfOneClientIsRepeatedWithAFreshNonceCount) {
  server.enqueue(digestChallenge("nonce-one"));
  server.enqueue(countSuccess());
  server.enqueue(digestChallenge("nonce-two"));
  server.enqueue(countSuccess());
  auto client = proxiedClient("Digest");
  EXPECT_EQ(client->count(), SOAP_OK);
  EXPECT_EQ(client->count(), SOAP_OK);
  std::vector<LoggedLine> twice = repeatedCallLines();
  const std::vector<LoggedLine> once = repeatedCallLines();
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(logger.lines, twice);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(carries(requests[0], "Proxy-Authorization", ""));
  expectDigestAnswer(requests[1], "nonce-one", "00000001");
  EXPECT_TRUE(carries(requests[2], "Proxy-Authorization", ""));
  expectDigestAnswer(requests[3], "nonce-two", "00000001");
}

// No repeat: a 407 under any scheme but exactly "Digest", and a 401 under "Digest".
TEST_F(QueryRunner, OtherSchemesAndOtherStatusesComeBackUnchangedAfterOneCall) {
  struct Case {
    const char* scheme;
    ScriptedReply reply;
    int expected;
    const char* proxyAuthorization;  // the Basic value the runtime sends, or "" for none
  };
  // "Basic " + base64("proxyuser:proxy-secret")
  const char* basic = "Basic cHJveHl1c2VyOnByb3h5LXNlY3JldA==";
  const ScriptedReply unauthorized =
      httpReply(401, "Unauthorized",
                {{"WWW-Authenticate", "Digest realm=\"office\", nonce=\"abc\", qop=\"auth\""}}, "");
  const Case cases[] = {{"digest", digestChallenge(), 407, basic},
                        {"DIGEST", digestChallenge(), 407, basic},
                        {"Digest ", digestChallenge(), 407, basic},
                        {"Basic", digestChallenge(), 407, basic},
                        {"", digestChallenge(), 407, basic},
                        {"Digest", unauthorized, 401, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("scheme \"") + c.scheme + "\"");
    server.clear();
    server.enqueue(c.reply);
    server.enqueue(countSuccess());
    auto client = proxiedClient(c.scheme);
    EXPECT_EQ(client->count(), c.expected);
    EXPECT_EQ(logger.lines, singleCallLines());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(carries(requests[0], "Proxy-Authorization", c.proxyAuthorization));
    EXPECT_TRUE(carries(requests[0], "Authorization", BackOfficeBasic));
  }
}

// "Digest" with the proxy off: the 407 still makes one repeat, which goes out like the first.
TEST_F(QueryRunner, DigestWithTheProxyDisabledRepeatsOnceWithoutProxyCredentials) {
  server.enqueue(digestChallenge());
  server.enqueue(countSuccess());
  auto client = this->client("Digest", false, server.url());
  EXPECT_EQ(client->count(), SOAP_OK);
  EXPECT_EQ(logger.lines, repeatedCallLines());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.requestLine, std::string("POST ") + CountPath + " HTTP/1.1");
    EXPECT_TRUE(carries(request, "Proxy-Authorization", ""));
    EXPECT_TRUE(carries(request, "Authorization", BackOfficeBasic));
  }
}

TEST_F(QueryRunner, ASilentServerEndsTheCallAfterTheReceiveTimeoutWithEof) {
  ScriptedReply silent;
  silent.neverAnswer = true;
  server.enqueue(silent);
  EnvironmentConfiguration config = baseConfiguration(server.url());
  config.timeout = 1;
  TestClient c(config, countEndpoint(server.url()), &logger);
  double seconds = 0;
  EXPECT_EQ(c.timedCount(seconds), SOAP_EOF);
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(QueryRunner, ARefusedConnectionGivesTcpError) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(freePort());
  TestClient c(baseConfiguration(closed), countEndpoint(closed), &logger);
  EXPECT_EQ(c.count(), SOAP_TCP_ERROR);
}

}  // namespace
}  // namespace ryxtest
