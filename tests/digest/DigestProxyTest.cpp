// The hook on a real gSOAP context against the scripted server acting as an HTTP proxy.
#include <string>

#include <gtest/gtest.h>

#include "DigestTestContext.h"
#include "support/ScriptedServer.h"

namespace {

using digesttest::digestField;
using digesttest::md5Hex;

const char* const Path = "/backoffice/services/X";
const char* const BasicUserPass = "Basic dXNlcjpwYXNz";  // user:pass
const char* const Realm = "proxy@ryx";
const char* const Nonce = "f00dcafe";

ryxtest::ScriptedReply challengeReply(int status, const char* header, const std::string& qop) {
  return ryxtest::httpReply(
      status, status == 407 ? "Proxy Authentication Required" : "Unauthorized",
      {{header, "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"" + qop + "\", opaque=\"5ccc069c\""}}, "");
}

// One SOAP-style exchange with the runtime's own calls: counting pass, connect, body, answer.
int exchange(struct soap* soap, const std::string& url, const std::string& body) {
  soap_begin(soap);
  if (soap_begin_count(soap) || ((soap->mode & SOAP_IO_LENGTH) && soap_send(soap, body.c_str())) ||
      soap_end_count(soap) || soap_connect_command(soap, SOAP_POST, url.c_str(), "") ||
      soap_send(soap, body.c_str()) || soap_end_send(soap) || soap_begin_recv(soap))
    return soap_closesock(soap);
  soap_end_recv(soap);
  return soap_closesock(soap);
}

class DigestThroughProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    soap()->proxy_host = "127.0.0.1";
    soap()->proxy_port = proxy.port();
    soap()->proxy_userid = "puser";
    soap()->proxy_passwd = "ppass";
    setBackOfficeCredentials();
  }
  void TearDown() override { RYX::digest_auth_proxy_release(soap(), &info); }

  struct soap* soap() const { return context.soap(); }
  RYX::DigestAuthData* data() const { return context.data(); }
  // The scripted server stands for the back office too: through the proxy it is never reached.
  std::string endpoint() const { return proxy.url() + Path; }

  // The repeated call sets them again, since parsing an answer clears them.
  void setBackOfficeCredentials() {
    soap()->userid = "user";
    soap()->passwd = "pass";
  }

  int post(const std::string& url, const std::string& body = "<Envelope>ping</Envelope>") {
    return exchange(soap(), url, body);
  }

  // The first call draws the proxy's 407 and its challenge; returns the request sent and
  // keeps what the hook wrote to the standard error stream.
  ryxtest::RecordedRequest firstCall(const std::string& url, const std::string& qop = "auth") {
    proxy.enqueue(challengeReply(407, "Proxy-Authenticate", qop));
    testing::internal::CaptureStderr();
    EXPECT_EQ(post(url), 407);
    firstDiagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(proxy.requests().size(), 1u);
    return proxy.requests().at(0);
  }

  // Saves as the query runner does and repeats the call; returns the repeated request.
  ryxtest::RecordedRequest repeatedCall(const std::string& url, const std::string& body, int expected) {
    RYX::digest_auth_proxy_save(soap(), &info, soap()->authrealm, "puser", "ppass");
    setBackOfficeCredentials();
    EXPECT_EQ(post(url, body), expected);
    return proxy.requests().back();
  }

  std::string expectedResponse(const std::string& method, const std::string& uri, const std::string& qop,
                               const std::string& cnonce, const std::string& body = "") const {
    const std::string ha1 = md5Hex(std::string("puser:") + Realm + ":ppass");
    const std::string ha2 = md5Hex(method + ":" + uri + (qop == "auth-int" ? ":" + md5Hex(body) : ""));
    return md5Hex(ha1 + ":" + Nonce + ":00000001:" + cnonce + ":" + qop + ":" + ha2);
  }

  ryxtest::ScriptedServer proxy;
  digesttest::DigestContext context;
  RYX::DigestAuthInfo info{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  std::string firstDiagnostics;
};

struct FirstCallCase {
  const char* name;
  bool backOfficeCredentials;
  const char* diagnostics;
};

class DigestFirstCall : public DigestThroughProxy, public ::testing::WithParamInterface<FirstCallCase> {};

TEST_P(DigestFirstCall, GoesWithoutAnswerAndTakesTheChallenge) {
  if (!GetParam().backOfficeCredentials) {
    soap()->userid = nullptr;
    soap()->passwd = nullptr;
  }
  const ryxtest::RecordedRequest request = firstCall(endpoint());
  EXPECT_EQ(firstDiagnostics, GetParam().diagnostics);
  EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
  EXPECT_EQ(request.hasHeader("Authorization"), GetParam().backOfficeCredentials);
  if (GetParam().backOfficeCredentials) {
    EXPECT_TRUE(request.header("Authorization") == BasicUserPass) << "Authorization line changed";
  }
  EXPECT_STREQ(soap()->authrealm, Realm);
  EXPECT_STREQ(data()->nonce, Nonce);
  EXPECT_STREQ(data()->opaque, "5ccc069c");
  EXPECT_EQ(data()->nc, 1u);
}

// With userid set, the runtime's soap_set_endpoint fills an empty authrealm with the
// endpoint's host, so only the nonce is reported missing.
INSTANTIATE_TEST_SUITE_P(
    Credentials, DigestFirstCall,
    ::testing::Values(FirstCallCase{"ProxyOnly", false,
                                    "Debug message: authrealm empty\nDebug message: once empty\n"},
                      FirstCallCase{"WithBackOfficeBasic", true, "Debug message: once empty\n"}),
    [](const ::testing::TestParamInfo<FirstCallCase>& info) { return std::string(info.param.name); });

TEST_F(DigestThroughProxy, RepeatedCallCarriesTheAnswer) {
  firstCall(endpoint());
  proxy.enqueue(ryxtest::soapReply("<ok/>"));
  testing::internal::CaptureStderr();
  const ryxtest::RecordedRequest request = repeatedCall(endpoint(), "<Envelope>ping</Envelope>", SOAP_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ASSERT_TRUE(request.hasHeader("Proxy-Authorization"));
  const std::string value = request.header("Proxy-Authorization");
  const std::string cnonce = digestField(value, "cnonce");
  EXPECT_EQ(cnonce.size(), 20u);
  EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos) << cnonce;
  const std::string expected = "Digest realm=\"proxy@ryx\", username=\"puser\", nonce=\"f00dcafe\", uri=\"" +
                               std::string(Path) + "\", nc=00000001, cnonce=\"" + cnonce + "\", response=\"" +
                               expectedResponse("POST", Path, "auth", cnonce) +
                               "\", opaque=\"5ccc069c\", qop=\"auth\"";
  EXPECT_EQ(value, expected);
  EXPECT_TRUE(request.header("Authorization") == BasicUserPass) << "Authorization line changed";
  EXPECT_EQ(data()->nc, 2u);
}

// The runtime's end-of-call freeing (soap_destroy, soap_end) releases all context
// memory and nulls authrealm; the challenge the hook took lives on the heap, so the
// repeat still answers the challenge the 407 carried.
TEST_F(DigestThroughProxy, ChallengeSurvivesTheRuntimesEndOfCallFreeing) {
  firstCall(endpoint());
  const std::string realm = soap()->authrealm;
  soap_destroy(soap());
  soap_end(soap());
  EXPECT_EQ(soap()->authrealm, nullptr);
  EXPECT_STREQ(data()->nonce, Nonce);
  EXPECT_STREQ(data()->opaque, "5ccc069c");
  EXPECT_STREQ(data()->qop, "auth");

  proxy.enqueue(ryxtest::soapReply("<ok/>"));
  RYX::digest_auth_proxy_save(soap(), &info, realm.c_str(), "puser", "ppass");
  setBackOfficeCredentials();
  EXPECT_EQ(post(endpoint()), SOAP_OK);
  const std::string value = proxy.requests().back().header("Proxy-Authorization");
  EXPECT_EQ(digestField(value, "nonce"), Nonce);
  EXPECT_EQ(digestField(value, "opaque"), "5ccc069c");
  EXPECT_EQ(digestField(value, "nc"), "00000001");
  EXPECT_EQ(digestField(value, "qop"), "auth");
  EXPECT_EQ(digestField(value, "response"),
            expectedResponse("POST", Path, "auth", digestField(value, "cnonce")));
}

TEST_F(DigestThroughProxy, AuthIntHashesTheBodyTheProxyReceived) {
  firstCall(endpoint(), "auth,auth-int");
  proxy.enqueue(ryxtest::soapReply("<ok/>"));
  const std::string body = "<Envelope><Body><getDeviceCount>42</getDeviceCount></Body></Envelope>";
  const ryxtest::RecordedRequest request = repeatedCall(endpoint(), body, SOAP_OK);
  ASSERT_EQ(request.body, body);
  const std::string value = request.header("Proxy-Authorization");
  EXPECT_EQ(digestField(value, "qop"), "auth-int");
  EXPECT_EQ(digestField(value, "response"),
            expectedResponse("POST", Path, "auth-int", digestField(value, "cnonce"), request.body));
}

TEST_F(DigestThroughProxy, ConnectAnswersWithMethodConnectAndTheTunnelTarget) {
  const std::string tunnelled = std::string("https://127.0.0.1:8443") + Path;
  const ryxtest::RecordedRequest first = firstCall(tunnelled, "auth,auth-int");
  EXPECT_EQ(first.requestLine, "CONNECT 127.0.0.1:8443 HTTP/1.1");
  EXPECT_FALSE(first.hasHeader("Proxy-Authorization"));

  proxy.enqueue(ryxtest::httpReply(407, "Proxy Authentication Required", {}, ""));
  const ryxtest::RecordedRequest request = repeatedCall(tunnelled, "<Envelope/>", 407);
  EXPECT_EQ(request.requestLine, "CONNECT 127.0.0.1:8443 HTTP/1.1");
  const std::string value = request.header("Proxy-Authorization");
  EXPECT_EQ(digestField(value, "uri"), "127.0.0.1:8443");
  EXPECT_EQ(digestField(value, "qop"), "auth");
  EXPECT_EQ(digestField(value, "response"),
            expectedResponse("CONNECT", "127.0.0.1:8443", "auth", digestField(value, "cnonce")));
}

TEST_F(DigestThroughProxy, ReleaseLeavesNoCredentialsAndNoChallenge) {
  firstCall(endpoint());
  proxy.enqueue(ryxtest::soapReply("<ok/>"));
  repeatedCall(endpoint(), "<Envelope/>", SOAP_OK);
  RYX::digest_auth_proxy_release(soap(), &info);
  for (const char* pointer : std::initializer_list<const char*>{soap()->proxy_userid, soap()->proxy_passwd, soap()->authrealm, soap()->userid,
                              soap()->passwd, data()->nonce, data()->opaque, data()->qop, data()->algorithm})
    EXPECT_EQ(pointer, nullptr);
  for (const char* text : {info.realm, info.user, info.password, info.nonce, info.opaque, info.qop, info.algorithm})
    EXPECT_EQ(text, nullptr);
  EXPECT_EQ(data()->nc, 2u);

  // The runtime now offers no Proxy-Authorization line, so nothing is written either.
  proxy.enqueue(challengeReply(407, "Proxy-Authenticate", "auth"));
  setBackOfficeCredentials();
  testing::internal::CaptureStderr();
  EXPECT_EQ(post(endpoint()), 407);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(proxy.requests().back().hasHeader("Proxy-Authorization"));
}

TEST(DigestFromServer, ChallengeInWwwAuthenticateIsTakenButNeverAnswered) {
  ryxtest::ScriptedServer server;
  digesttest::DigestContext context;
  struct soap* soap = context.soap();
  const std::string endpoint = server.url() + Path;
  server.enqueue(challengeReply(401, "WWW-Authenticate", "auth"));
  server.enqueue(ryxtest::soapReply("<ok/>"));
  for (int expected : {401, SOAP_OK}) {
    soap->userid = "user";
    soap->passwd = "pass";
    EXPECT_EQ(exchange(soap, endpoint, "<Envelope/>"), expected);
    if (expected == 401) {
      EXPECT_STREQ(soap->authrealm, Realm);
      EXPECT_STREQ(context.data()->nonce, Nonce);
      EXPECT_EQ(context.data()->nc, 1u);
    }
  }
  ASSERT_EQ(server.requests().size(), 2u);
  for (const ryxtest::RecordedRequest& request : server.requests()) {
    EXPECT_TRUE(request.header("Authorization") == BasicUserPass) << "Authorization line changed";
    EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
  }
  EXPECT_EQ(context.data()->nc, 1u);
}

}  // namespace
