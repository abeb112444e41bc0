#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>

#include "support/Md5.h"
#include "support/Peers.h"
#include "support/RawConnection.h"
#include "support/ScriptedServer.h"

namespace ryxtest {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One HTTP exchange over TLS on an open connection (direct or through a tunnel). Returns the
// answer, or "TLS error" when the handshake fails (for example the certificate is not trusted).
std::string tlsExchange(int fd, const std::string& caFile, const std::string& clientPem,
                        const std::string& request) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (!clientPem.empty()) {
    SSL_CTX_use_certificate_chain_file(ctx, clientPem.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, clientPem.c_str(), SSL_FILETYPE_PEM);
  }
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set1_host(ssl, "127.0.0.1");
  std::string answer = "TLS error";
  if (SSL_connect(ssl) == 1 &&
      SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
    answer.clear();
    char buffer[4096];
    int n;
    while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
      answer.append(buffer, static_cast<std::size_t>(n));
  }
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ERR_clear_error();
  return answer;
}

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string bodyOf(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

std::string headerOf(const std::string& answer, const std::string& name) {
  const auto at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const auto start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// The value of name="value" (or name=value) in a challenge.
std::string param(const std::string& challenge, const std::string& name) {
  auto at = challenge.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  if (challenge[at] == '"') return challenge.substr(at + 1, challenge.find('"', at + 1) - at - 1);
  return challenge.substr(at, challenge.find_first_of(", ", at) - at);
}

std::string digestCredentials(const std::string& challenge, const std::string& user,
                              const std::string& password, const std::string& method,
                              const std::string& uri) {
  const std::string realm = param(challenge, "realm"), nonce = param(challenge, "nonce");
  const std::string cnonce = "0a4f113b", nc = "00000001";
  const std::string response =
      md5Hex(md5Hex(user + ":" + realm + ":" + password) + ":" + nonce + ":" + nc + ":" + cnonce +
             ":auth:" + md5Hex(method + ":" + uri));
  std::string value = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                      nonce + "\", uri=\"" + uri + "\", qop=auth, nc=" + nc + ", cnonce=\"" +
                      cnonce + "\", response=\"" + response + "\"";
  if (!param(challenge, "opaque").empty())
    value += ", opaque=\"" + param(challenge, "opaque") + "\"";
  if (!param(challenge, "algorithm").empty())
    value += ", algorithm=" + param(challenge, "algorithm");
  return value;
}

std::string forwardRequest(const ScriptedServer& target, const std::string& extraHeaders = "") {
  const std::string authority = "127.0.0.1:" + std::to_string(target.port());
  return "GET http://" + authority + "/hello HTTP/1.1\r\nHost: " + authority + "\r\n" +
         extraHeaders + "Connection: close\r\n\r\n";
}

std::string connectRequest(const std::string& authority, const std::string& extraHeaders = "") {
  return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + extraHeaders +
         "\r\n";
}

class Peers : public ::testing::Test {
 protected:
  Peers() {
    upstream.setFallback(httpReply(200, "OK", {{"Content-Type", "text/plain"}}, "from upstream"));
  }
  const TestCertificates& certs = testCertificates();
  ScriptedServer upstream;
};

TEST_F(Peers, NginxServesTlsInFrontOfTheUpstream) {
  NginxTlsServer nginx({certs.serverCert, certs.serverKey, upstream.url(), ""});
  {
    RawConnection connection(nginx.port());
    const std::string answer =
        tlsExchange(connection.fd(), certs.ca, "",
                    "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(bodyOf(answer), "from upstream");
  }
  ASSERT_EQ(upstream.requests().size(), 1u);
  EXPECT_EQ(upstream.requests()[0].target, "/hello");
  RawConnection untrusted(nginx.port());
  EXPECT_EQ(tlsExchange(untrusted.fd(), certs.otherCa, "", "GET / HTTP/1.1\r\n\r\n"), "TLS error");

  const auto start = Clock::now();
  nginx.stop();
  EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(Peers, NginxWithMutualTlsAnswers400WithoutAClientCertificateOfTheCa) {
  NginxTlsServer nginx({certs.serverCert, certs.serverKey, upstream.url(), certs.ca});
  const struct {
    std::string clientPem;
    const char* status;
  } cases[] = {{certs.client, "HTTP/1.1 200 OK"},
               {"", "HTTP/1.1 400 Bad Request"},
               {certs.foreignClient, "HTTP/1.1 400 Bad Request"}};
  for (const auto& c : cases) {
    RawConnection connection(nginx.port());
    const std::string answer =
        tlsExchange(connection.fd(), certs.ca, c.clientPem,
                    "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(answer), c.status) << "client certificate: " << c.clientPem;
  }
}

TEST_F(Peers, SquidForwardsAndTunnelsToLoopbackPorts) {
  NginxTlsServer nginx({certs.serverCert, certs.serverKey, upstream.url(), ""});
  auto start = Clock::now();
  SquidProxy squid(SquidProxy::Auth::None);
  std::cerr << "squid started in " << secondsSince(start) << " s\n";

  EXPECT_EQ(bodyOf(httpExchange(squid.port(), forwardRequest(upstream))), "from upstream");
  {
    RawConnection connection(squid.port());
    connection.send(connectRequest(nginx.authority()));
    EXPECT_EQ(statusLine(connection.readUntil("\r\n\r\n")), "HTTP/1.1 200 Connection established");
    const std::string answer =
        tlsExchange(connection.fd(), certs.ca, "",
                    "GET /inside HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(bodyOf(answer), "from upstream");
  }
  ASSERT_EQ(upstream.requests().size(), 2u);
  EXPECT_EQ(upstream.requests()[1].target, "/inside");

  start = Clock::now();
  squid.stop();
  EXPECT_LT(secondsSince(start), 5.0);
}

TEST_F(Peers, SquidBasicAcceptsItsCredentialsOnly) {
  SquidProxy squid(SquidProxy::Auth::Basic);
  const std::string anonymous = httpExchange(squid.port(), forwardRequest(upstream));
  EXPECT_EQ(statusLine(anonymous), "HTTP/1.1 407 Proxy Authentication Required");
  EXPECT_EQ(headerOf(anonymous, "Proxy-Authenticate"), "Basic realm=\"" + squid.realm() + "\"");

  // base64("ryxproxyuser:proxy-pass-1") and base64("ryxproxyuser:wrong")
  const std::string good = "Proxy-Authorization: Basic cnl4cHJveHl1c2VyOnByb3h5LXBhc3MtMQ==\r\n";
  const std::string bad = "Proxy-Authorization: Basic cnl4cHJveHl1c2VyOndyb25n\r\n";
  EXPECT_EQ(statusLine(httpExchange(squid.port(), forwardRequest(upstream, bad))),
            "HTTP/1.1 407 Proxy Authentication Required");
  EXPECT_EQ(bodyOf(httpExchange(squid.port(), forwardRequest(upstream, good))), "from upstream");
  ASSERT_EQ(upstream.requests().size(), 1u);
  EXPECT_FALSE(upstream.requests()[0].hasHeader("Proxy-Authorization"));
}

TEST_F(Peers, SquidDigestChallengesAndAcceptsAComputedResponse) {
  SquidProxy squid(SquidProxy::Auth::Digest);
  const std::string anonymous = httpExchange(squid.port(), forwardRequest(upstream));
  EXPECT_EQ(statusLine(anonymous), "HTTP/1.1 407 Proxy Authentication Required");
  const std::string challenge = headerOf(anonymous, "Proxy-Authenticate");
  EXPECT_EQ(challenge.rfind("Digest realm=\"" + squid.realm() + "\", nonce=\"", 0), 0u)
      << challenge;
  EXPECT_EQ(param(challenge, "qop"), "auth");

  const std::string uri = "http://127.0.0.1:" + std::to_string(upstream.port()) + "/hello";
  const std::string credentials =
      digestCredentials(challenge, squid.user(), squid.password(), "GET", uri);
  const std::string answer = httpExchange(
      squid.port(), forwardRequest(upstream, "Proxy-Authorization: " + credentials + "\r\n"));
  EXPECT_EQ(bodyOf(answer), "from upstream") << statusLine(answer);
  ASSERT_EQ(upstream.requests().size(), 1u);
  EXPECT_FALSE(upstream.requests()[0].hasHeader("Proxy-Authorization"));
}

TEST_F(Peers, ApacheDigestChallengesWithOpaqueAndAcceptsAConnect) {
  const auto start = Clock::now();
  ApacheDigestProxy apache;
  std::cerr << "apache2 started in " << secondsSince(start) << " s\n";
  const std::string authority = "127.0.0.1:" + std::to_string(upstream.port());
  RawConnection first(apache.port());
  first.send(connectRequest(authority));
  const std::string anonymous = first.readUntil("\r\n\r\n");
  EXPECT_EQ(statusLine(anonymous), "HTTP/1.1 407 Proxy Authentication Required");
  const std::string challenge = headerOf(anonymous, "Proxy-Authenticate");
  EXPECT_EQ(param(challenge, "realm"), apache.realm());
  EXPECT_EQ(param(challenge, "algorithm"), "MD5");
  EXPECT_FALSE(param(challenge, "opaque").empty()) << challenge;

  RawConnection second(apache.port());
  second.send(connectRequest(
      authority,
      "Proxy-Authorization: " +
          digestCredentials(challenge, apache.user(), apache.password(), "CONNECT", authority) +
          "\r\n"));
  // mod_proxy_connect answers in HTTP/1.0.
  EXPECT_EQ(statusLine(second.readUntil("\r\n\r\n")), "HTTP/1.0 200 Connection Established");
  second.send("GET /through HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
  EXPECT_EQ(bodyOf(second.readAll()), "from upstream");
  ASSERT_EQ(upstream.requests().size(), 1u);
  EXPECT_EQ(upstream.requests()[0].requestLine, "GET /through HTTP/1.1");
}

TEST(PeerSupport, AMissingProgramFailsWithAClearMessage) {
  try {
    requireExecutable("/usr/sbin/no-such-server", "no-such-package");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "/usr/sbin/no-such-server is not installed (Debian package no-such-package): "
                 "run scripts/install-deps");
  }
}

}  // namespace
}  // namespace ryxtest
