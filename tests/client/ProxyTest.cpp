// The client through real HTTP proxies (squid without authentication, with Basic and with
// Digest; apache2 with Digest) to a scripted back office, over plain HTTP and through a
// CONNECT tunnel to nginx; and the CONNECT request itself, captured by a scripted proxy.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientFixture.h"
#include "support/Peers.h"
#include "support/ScriptedServer.h"

namespace ryxtest {
namespace {

// Runs a real client through four proxies to a scripted back office, once forwarded over plain
// HTTP and once tunnelled to nginx, which passes the request on to the same back office. A global
// environment builds all the peers once and publishes them through one pointer, which the fixture
// checks before a test body runs. Each test builds a client for a proxy, makes calls, then
// compares the result, the logged lines and what the back office recorded. The peers are shared by
// all tests here, so back-office requests are counted from a mark taken beforehand. The last test
// puts a scripted server in the proxy's place to read the CONNECT requests themselves.
struct ProxyPeers {
  ProxyPeers()
      : squid(SquidProxy::Auth::None),
        squidBasic(SquidProxy::Auth::Basic),
        squidDigest(SquidProxy::Auth::Digest) {
    backOffice.setFallback(countSuccess());
    const TestCertificates& c = testCertificates();
    NginxTlsServer::Options options;
    options.certificate = c.serverCert;
    options.key = c.serverKey;
    options.upstream = backOffice.url();
    tls = std::make_unique<NginxTlsServer>(options);
  }

  ScriptedServer backOffice;
  std::unique_ptr<NginxTlsServer> tls;
  SquidProxy squid, squidBasic, squidDigest;
  ApacheDigestProxy apache;
};

// Not an owner: it points into the environment's object and is null before set-up, after a failed
// set-up and after tear-down.
ProxyPeers* peers = nullptr;
std::string peersError = "the proxy peers were not started";  // every test fails with it

class ProxyPeersEnvironment : public ::testing::Environment {
 public:
  // An exception from any peer's constructor ends here as text in peersError, so the tests fail
  // with the cause instead of the binary aborting.
  void SetUp() override {
    try {
      owned_ = std::make_unique<ProxyPeers>();
      // Set only once every peer has been constructed, so a non-null pointer means the whole set
      // is there.
      peers = owned_.get();
    } catch (const std::exception& error) {
      peersError = std::string("cannot start the proxy peers: ") + error.what();
    }
  }
  void TearDown() override {
    // Cleared before the peers are destroyed, so the pointer never dangles.
    peers = nullptr;
    owned_.reset();
  }

 private:
  std::unique_ptr<ProxyPeers> owned_;
};

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ProxyPeersEnvironment);

// One proxy as the client sees it.
struct Proxy {
  const char* name;
  int port;
  std::string user, password;
};

// Selects the route as well as the URL: Http makes the proxy forward the request, Https makes the
// client open a CONNECT tunnel first.
enum class Endpoint { Http, Https };

class ClientProxies : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the bodies and helpers use peers
  // without checking it again.
  void SetUp() override { ASSERT_NE(peers, nullptr) << peersError; }

  // Tests pick entries by position: 0 is squid Basic, 1 squid Digest, 2 apache Digest. Reordering
  // them would pair proxies with the wrong schemes. It reads the ports through peers, so it can't
  // be called before SetUp has passed.
  static std::vector<Proxy> authenticating() {
    return {{"squid Basic", peers->squidBasic.port(), SquidProxy::kUser, SquidProxy::kPassword},
            {"squid Digest", peers->squidDigest.port(), SquidProxy::kUser, SquidProxy::kPassword},
            {"apache Digest", peers->apache.port(), ApacheDigestProxy::kUser,
             ApacheDigestProxy::kPassword}};
  }

  // A client for the back office over http, or behind nginx over https (type 2).
  std::unique_ptr<TestClient> client(Endpoint endpoint, int proxyPort, const std::string& user,
                                     const std::string& password, const std::string& scheme) {
    const std::string base =
        endpoint == Endpoint::Http ? peers->backOffice.url() : peers->tls->url();
    RYX::EnvironmentConfiguration config = baseConfiguration(base);
    if (endpoint == Endpoint::Https) {
      config.sslType = RYX::SslServerAuthentication;
      config.caCertificate = testCertificates().ca;
    }
    config.proxySettings = proxyAt("127.0.0.1", proxyPort, user, password, scheme);
    auto result = std::make_unique<TestClient>(config, countEndpoint(base), &logger);
    // The logger is shared by the clients of one test. Emptying it here drops the lines of earlier
    // clients and of this construction, so a later comparison sees only the calls.
    logger.lines.clear();
    return result;
  }

  // Makes `calls` calls; checks each result and that each reached the back office once with
  // the back-office credentials and without proxy credentials.
  void expectCallsReachTheBackOffice(TestClient& c, int calls) {
    // The recorded requests pile up across cases and tests. With 4 already there and 2 calls made,
    // the size must be 6 and entries 4 and 5 are examined.
    const std::size_t before = peers->backOffice.requests().size();
    for (int i = 0; i < calls; ++i) EXPECT_EQ(c.count(), SOAP_OK) << "call " << i + 1;
    const auto requests = peers->backOffice.requests();
    // A 407 exchange ends at the proxy, so a Digest call also adds just one request here. The
    // assertion leaves only this helper on failure; the calling test goes on.
    ASSERT_EQ(requests.size(), before + calls);
    for (std::size_t i = before; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].target, CountPath);
      EXPECT_TRUE(carries(requests[i], "Authorization", BackOfficeBasic));
      EXPECT_TRUE(carries(requests[i], "Proxy-Authorization", ""));
    }
  }

  // Repeats the whole sequence in order: n = 2 with lines a, b gives a, b, a, b.
  static std::vector<LoggedLine> times(int n, const std::vector<LoggedLine>& lines) {
    std::vector<LoggedLine> result;
    for (int i = 0; i < n; ++i) result.insert(result.end(), lines.begin(), lines.end());
    return result;
  }

  MemoryLogger logger;
};

// Every call through a Digest proxy takes two exchanges; Basic and no authentication one.
TEST_F(ClientProxies, EveryProxyForwardsAndTunnelsTwoCallsOfOneClient) {
  struct Case {
    Proxy proxy;
    const char* scheme;
    std::vector<LoggedLine> linesPerCall;
  };
  const std::vector<Proxy> auth = authenticating();
  const Case cases[] = {{{"squid", peers->squid.port(), "", ""}, "", singleCallLines()},
                        {auth[0], "Basic", singleCallLines()},
                        {auth[1], "Digest", repeatedCallLines()},
                        {auth[2], "Digest", repeatedCallLines()}};
  for (const Case& c : cases) {
    for (Endpoint endpoint : {Endpoint::Http, Endpoint::Https}) {
      SCOPED_TRACE(std::string(c.proxy.name) +
                   (endpoint == Endpoint::Http ? ", forwarded" : ", tunnelled"));
      auto cl = client(endpoint, c.proxy.port, c.proxy.user, c.proxy.password, c.scheme);
      // Two calls on one client show that the second Digest call goes through the challenge again,
      // since the log must hold the repeated-call lines twice.
      expectCallsReachTheBackOffice(*cl, 2);
      EXPECT_EQ(logger.lines, times(2, c.linesPerCall));
    }
  }
}

TEST_F(ClientProxies, AWrongProxyPasswordOrAnotherSchemeGets407) {
  struct Case {
    Proxy proxy;
    const char* scheme;
    bool wrongPassword;
    std::vector<LoggedLine> lines;
  };
  const std::vector<Proxy> auth = authenticating();
  // The first three rows have the right scheme and a wrong password: Digest is still tried twice,
  // Basic once. The other four have the right password but a scheme that isn't exactly what the
  // proxy wants; "digest" and "Digest " differ only in case or a trailing space, and the 407 comes
  // back after one exchange.
  const Case cases[] = {
      {auth[0], "Basic", true, singleCallLines()},
      {auth[1], "Digest", true, repeatedCallLines()},
      {auth[2], "Digest", true, repeatedCallLines()},
      {auth[1], "Basic", false, singleCallLines()},
      {auth[1], "digest", false, singleCallLines()},
      {auth[2], "", false, singleCallLines()},
      {auth[2], "Digest ", false, singleCallLines()},
  };
  for (const Case& c : cases) {
    for (Endpoint endpoint : {Endpoint::Http, Endpoint::Https}) {
      SCOPED_TRACE(std::string(c.proxy.name) + ", scheme \"" + c.scheme + "\"" +
                   (c.wrongPassword ? ", wrong password" : "") +
                   (endpoint == Endpoint::Http ? ", forwarded" : ", tunnelled"));
      const std::size_t before = peers->backOffice.requests().size();
      auto cl = client(endpoint, c.proxy.port, c.proxy.user,
                       c.wrongPassword ? "not-the-password" : c.proxy.password, c.scheme);
      EXPECT_EQ(cl->count(), 407);
      EXPECT_EQ(logger.lines, c.lines);
      // Holds for the tunnel too: the CONNECT itself is refused, so nothing gets as far as nginx.
      EXPECT_EQ(peers->backOffice.requests().size(), before);
    }
  }
}

// The scripted server as the proxy sees the CONNECT request, then relays the tunnel to nginx.
TEST_F(ClientProxies, TheConnectRequestCarriesProxyCredentialsButNoAuthorization) {
  ScriptedReply tunnel;
  tunnel.tunnel = true;
  // "Basic " + base64("proxyuser:proxy-secret")
  const std::string proxyBasic = "Basic cHJveHl1c2VyOnByb3h5LXNlY3JldA==";
  struct Case {
    const char* scheme;
    // One reply is used up per CONNECT, so the length of this list is also the number of requests
    // expected at the proxy.
    std::vector<ScriptedReply> replies;
    std::vector<LoggedLine> lines;
  };
  const Case cases[] = {{"Basic", {tunnel}, singleCallLines()},
                        {"Digest", {digestChallenge(), tunnel}, repeatedCallLines()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    ScriptedServer proxy;
    for (const ScriptedReply& reply : c.replies) proxy.enqueue(reply);
    auto cl = client(Endpoint::Https, proxy.port(), "proxyuser", "proxy-secret", c.scheme);
    // Checks the far end of the tunnel, where Authorization must arrive; the loop below checks
    // that the same header is absent from the CONNECT.
    expectCallsReachTheBackOffice(*cl, 1);
    EXPECT_EQ(logger.lines, c.lines);

    const auto requests = proxy.requests();
    // Fatal because front() and back() below need at least one request.
    ASSERT_EQ(requests.size(), c.replies.size());
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(request.requestLine, "CONNECT " + peers->tls->authority() + " HTTP/1.1");
      EXPECT_TRUE(carries(request, "Authorization", ""));
    }
    const std::string last = requests.back().header("Proxy-Authorization");
    if (std::string(c.scheme) == "Basic") {
      EXPECT_TRUE(carries(requests.back(), "Proxy-Authorization", proxyBasic));
    } else {
      // The first CONNECT has no credentials to show, as realm and nonce are known only from the
      // challenge it draws.
      EXPECT_TRUE(carries(requests.front(), "Proxy-Authorization", ""));
      // Only the start is compared, because the cnonce and the response computed from it aren't
      // known in advance.
      EXPECT_TRUE(startsWith(last, "Digest realm=\"scripted\", username=\"proxyuser\"")) << last;
    }
  }
}

}  // namespace
}  // namespace ryxtest
