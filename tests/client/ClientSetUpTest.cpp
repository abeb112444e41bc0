// How a client configures its SOAP context: log lines, timeouts, TLS set-up, HTTP proxy,
// the supplied-proxy constructor and the logger fallback. Nothing is sent here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/ClientFixture.h"
#include "support/PeerProcess.h"
#include "support/TestCertificates.h"
#include "webservices/DigestAuth.h"
#include "webservices/Exceptions.h"

namespace ryxtest {
namespace {

using RYX::EnvironmentConfiguration;
using RYX::WebServiceClientError;

constexpr char Endpoint[] = "http://127.0.0.1:9/backoffice/services/EntitlementOrderService";

// Built on the plain base settings, so a test that changes one field knows that the effect comes
// from it.
EnvironmentConfiguration configuration() { return baseConfiguration("http://127.0.0.1:9"); }

// The certificate fields for a type; the files exist, so only the type decides what is read.
EnvironmentConfiguration withTls(int32_t type) {
  const TestCertificates& certs = testCertificates();
  EnvironmentConfiguration c = configuration();
  c.sslType = type;
  c.caCertificate = certs.ca;
  // The key in this file is encrypted and opens with the passphrase below; the failure cases rely
  // on that when they change only the passphrase.
  c.clientCertificate = certs.clientEncrypted;
  c.passphrase = certs.passphrase;
  return c;
}

// These four lines open every complete construction at indexes 0 to 3, so index 4 holds the first
// line about TLS or the proxy.
const std::vector<LoggedLine> ConstructionStart = {
    Debug("Web service initialization started"), Debug("Service endpoint set"),
    Debug("User name set"), Debug("User password set")};
const std::vector<LoggedLine> Destruction = {Debug("Destroying web service client"),
                                             Debug("Web service client destroyed")};

// One row of the construction log: the settings that change it, and the lines they put between the
// common start and the two closing lines.
struct LogCase {
  const char* name;
  int32_t sslType;
  bool proxyEnabled;
  std::vector<LoggedLine> tlsAndProxyLines;
};

class ConstructionLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ConstructionLog, WritesEveryStepInOrderAndTheTwoDestructionLines) {
  const LogCase& c = GetParam();
  EnvironmentConfiguration config = withTls(c.sslType);
  // The proxy fields are filled in for every row and only the flag differs, so a row without a
  // proxy shows that the flag decides and not an empty host.
  config.proxySettings = proxyAt("127.0.0.1", 3128, "proxyuser", "proxy-secret", "Digest");
  config.proxySettings.enabled = c.proxyEnabled;
  MemoryLogger logger;
  std::vector<LoggedLine> expected = ConstructionStart;
  expected.insert(expected.end(), c.tlsAndProxyLines.begin(), c.tlsAndProxyLines.end());
  expected.push_back(Debug("Initialize SSL"));
  expected.push_back(Debug("Web service client initialized"));
  {
    TestClient client(config, Endpoint, &logger);
    EXPECT_EQ(logger.lines, expected);
    // Separates the two phases: what is left after the inner scope was written by the destructor
    // alone.
    logger.lines.clear();
  }
  EXPECT_EQ(logger.lines, Destruction);
}

// Type 0 writes no TLS line. Types 2 and 3 announce their own set-up before the common "SSL
// connection configured", while type 7 writes the same lines as type 1. The proxy line follows the
// TLS lines in each row.
INSTANTIATE_TEST_SUITE_P(
    Types, ConstructionLog,
    ::testing::Values(
        LogCase{"NoTls", 0, false, {Debug("Connection via proxy is disabled")}},
        LogCase{"NoTlsThroughProxy", 0, true, {Debug("Set proxy server")}},
        LogCase{"NoCertificates",
                1,
                false,
                {Debug("SSL connection configured"), Debug("Connection via proxy is disabled")}},
        LogCase{"UnknownTypeLikeOne",
                7,
                false,
                {Debug("SSL connection configured"), Debug("Connection via proxy is disabled")}},
        LogCase{"ServerAuthentication",
                2,
                false,
                {Debug("Configure server SSL authentication"), Debug("SSL connection configured"),
                 Debug("Connection via proxy is disabled")}},
        LogCase{"MutualAuthentication",
                3,
                true,
                {Debug("Configure mutual SSL authentication"), Debug("SSL connection configured"),
                 Debug("Set proxy server")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Receiving and connecting wait the configured timeout (or 60 s) at most, a whole answer
// ten times that; sending is not limited.
TEST(ClientTimeouts, ReceiveAndConnectTakeTheConfiguredTimeoutOrSixtyAndAnAnswerTenTimesThat) {
  struct Case {
    int32_t configured;
    int timeout;
    int transfer;
  };
  // Zero and negative values become 60, and the transfer limit is ten times the result: 30 gives
  // 300. Ten times INT32_MAX does not fit in an int, so that row expects the limit to stay at
  // INT32_MAX instead of wrapping round.
  const Case cases[] = {{0, 60, 600}, {-5, 60, 600}, {1, 1, 10}, {30, 30, 300}, {INT32_MAX, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    EnvironmentConfiguration config = configuration();
    config.timeout = c.configured;
    TestClient client(config, Endpoint, nullptr);
    EXPECT_EQ(client.context()->recv_timeout, c.timeout) << "timeout " << c.configured;
    EXPECT_EQ(client.context()->connect_timeout, c.timeout) << "timeout " << c.configured;
    EXPECT_EQ(client.context()->transfer_timeout, c.transfer) << "timeout " << c.configured;
    // Stays 0, which the toolkit takes as no limit, whatever timeout is configured.
    EXPECT_EQ(client.context()->send_timeout, 0) << "timeout " << c.configured;
  }
}

// The flags that decide what is verified; the toolkit adds protocol bits of its own.
constexpr unsigned short VerificationFlags =
    SOAP_SSL_CLIENT | SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION |
    SOAP_SSL_REQUIRE_CLIENT_AUTHENTICATION | SOAP_SSL_SKIP_HOST_CHECK |
    SOAP_SSL_ALLOW_EXPIRED_CERTIFICATE | SOAP_SSL_NO_DEFAULT_CA_PATH;

// What setSsl leaves on the context: the files are the client's own characters, not copies.
TEST(ClientTls, EachTypeHandsTheToolkitItsFlagsAndFiles) {
  struct Case {
    int32_t type;
    unsigned short flags;
    bool keyFile, caFile;
  };
  // The flags common to every type except 0: even without a CA file of its own, the client
  // requires the server to authenticate.
  const unsigned short server = SOAP_SSL_CLIENT | SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION;
  // The types 7 and -1 are not defined ones and get the treatment of type 1. Types 2 and 3 bring
  // their own CA file and therefore shut out the default CA path; type 3 adds the key file.
  const Case cases[] = {
      {1, server, false, false},
      {7, server, false, false},
      {-1, server, false, false},
      {2, server | SOAP_SSL_NO_DEFAULT_CA_PATH, false, true},
      {3, server | SOAP_SSL_NO_DEFAULT_CA_PATH | SOAP_SSL_REQUIRE_CLIENT_AUTHENTICATION, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    TestClient client(withTls(c.type), Endpoint, nullptr);
    struct soap* context = client.context();
    EXPECT_EQ(client.sslType(), c.type);
    // The mask drops the protocol bits, so the comparison covers verification alone. The flags for
    // skipping the host check and for accepting expired certificates are in the mask but in no
    // row, so setting either would fail here.
    EXPECT_EQ(context->ssl_flags & VerificationFlags, c.flags);
    EXPECT_NE(context->ctx, nullptr);
    // Compares addresses, not characters. The context points into the client's own string, so that
    // string must neither change nor go away while the context is in use.
    EXPECT_EQ(context->keyfile, c.keyFile ? client.clientCertificate().c_str() : nullptr);
    // Compared as pointers without printing them: the value is the passphrase.
    EXPECT_TRUE(context->password == (c.keyFile ? client.passphrase().c_str() : nullptr))
        << "key password is not the client's passphrase";
    EXPECT_EQ(context->cafile, c.caFile ? client.caCertificate().c_str() : nullptr);
    EXPECT_EQ(context->capath, nullptr);
  }
}

// The same existing files are given as for the other types, so an empty TLS context shows that
// type 0 ignores them, while the getters still return what was stored.
TEST(ClientTls, TypeZeroStoresTheTextsButSetsNothingUp) {
  const TestCertificates& certs = testCertificates();
  EnvironmentConfiguration config = withTls(0);
  TestClient client(config, Endpoint, nullptr);
  EXPECT_EQ(client.sslType(), 0);
  EXPECT_EQ(client.caCertificate(), certs.ca);
  EXPECT_EQ(client.clientCertificate(), certs.clientEncrypted);
  EXPECT_TRUE(client.passphrase() == certs.passphrase) << "passphrase not kept";
  EXPECT_EQ(client.endpoint(), Endpoint);
  EXPECT_EQ(client.userName(), BackOfficeUser);
  EXPECT_TRUE(client.password() == BackOfficePassword) << "password not kept";
  struct soap* context = client.context();
  EXPECT_EQ(context->ctx, nullptr);
  EXPECT_EQ(context->ssl_flags, SOAP_SSL_DEFAULT);
  EXPECT_EQ(context->keyfile, nullptr);
  EXPECT_EQ(context->cafile, nullptr);
}

// The unencrypted key opens with the empty passphrase; the encrypted one only with its own.
TEST(ClientTls, MutualTypeOpensAnUnencryptedKeyWithAnEmptyPassphrase) {
  EnvironmentConfiguration config = withTls(3);
  // Only the client file and the passphrase differ from the working mutual set-up; the CA stays
  // valid.
  config.clientCertificate = testCertificates().client;
  config.passphrase = "";
  TestClient client(config, Endpoint, nullptr);
  EXPECT_NE(client.context()->ctx, nullptr);
  // An empty password, not none: OpenSSL would otherwise ask for an encrypted key's one.
  EXPECT_TRUE(client.context()->password == client.passphrase().c_str());
}

// One way to make the TLS set-up fail. The change is applied to a configuration that works, so the
// altered field is the only possible cause.
struct SslFailure {
  const char* name;
  int32_t type;
  std::function<void(EnvironmentConfiguration&)> change;
};

class ClientTlsFailure : public ::testing::TestWithParam<SslFailure> {};

// The set-up fails at construction, after the type's line and before any later step;
// an encrypted key never makes OpenSSL ask (see NoTerminal.cpp).
TEST_P(ClientTlsFailure, ThrowsSslAuthorizationErrorAtConstruction) {
  const SslFailure& c = GetParam();
  EnvironmentConfiguration config = withTls(c.type);
  // Runs before the client is built, inside the test, so files that a change needs are written
  // then and not when the cases are registered.
  c.change(config);
  MemoryLogger logger;
  try {
    TestClient client(config, Endpoint, &logger);
    ADD_FAILURE() << "the client was built";
  } catch (const WebServiceClientError& error) {
    EXPECT_EQ(error.type, RYX::SslAuthorizationError);
  }
  std::vector<LoggedLine> expected = ConstructionStart;
  // The rows use types 2 and 3 only, so two texts are enough. Neither "SSL connection configured"
  // nor a destruction line may follow: the constructor threw, so the client's destructor does not
  // run.
  expected.push_back(Debug(c.type == 3 ? "Configure mutual SSL authentication"
                                       : "Configure server SSL authentication"));
  EXPECT_EQ(logger.lines, expected);
}

// Created on the first call and shared by the cases of this process; the static object keeps the
// folder until the process ends, so paths handed out stay valid.
TempDir& scratch() {
  static TempDir dir("ryx-client-tls");
  return dir;
}

// The file exists and can be read, so the failure comes from its content and not from opening it.
// Each call writes the same text again, which makes repeated use harmless.
std::string notPem() {
  const std::string path = scratch().file("not-a-certificate.pem");
  writeFile(path, "this is not a certificate\n");
  return path;
}

// The CA is spoiled for both types, the client file and the passphrase only for type 3, which is
// the one that reads them. The last two rows depend on the key being encrypted.
INSTANTIATE_TEST_SUITE_P(
    Files, ClientTlsFailure,
    ::testing::Values(
        SslFailure{"EmptyCaPath", 2, [](auto& c) { c.caCertificate = ""; }},
        SslFailure{"MissingCa", 2, [](auto& c) { c.caCertificate = "/nonexistent/ca.pem"; }},
        SslFailure{"CaNotPem", 2, [](auto& c) { c.caCertificate = notPem(); }},
        SslFailure{"CaIsAFolder", 2, [](auto& c) { c.caCertificate = scratch().path(); }},
        SslFailure{"MissingCaForMutual", 3, [](auto& c) { c.caCertificate = "/nonexistent/ca.pem"; }},
        SslFailure{"MissingClientFile", 3,
                   [](auto& c) { c.clientCertificate = "/nonexistent/client.pem"; }},
        SslFailure{"EmptyClientPath", 3, [](auto& c) { c.clientCertificate = ""; }},
        SslFailure{"ClientFileNotPem", 3, [](auto& c) { c.clientCertificate = notPem(); }},
        SslFailure{"WrongPassphrase", 3, [](auto& c) { c.passphrase = "not-the-passphrase"; }},
        SslFailure{"EmptyPassphraseOnEncryptedKey", 3, [](auto& c) { c.passphrase = ""; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The port is text here, as in the settings, and expectedPort is the number that must arrive in
// the context.
struct ProxyCase {
  const char* name;
  bool enabled;
  const char* scheme;
  const char* port;
  bool digestHook;
  int expectedPort;
};

class ClientProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ClientProxy, AppliesHostPortCredentialsAndTheHookOnlyForExactlyDigest) {
  const ProxyCase& c = GetParam();
  EnvironmentConfiguration config = configuration();
  config.proxySettings = proxyAt("192.0.2.7", 0, "proxyuser", "proxy-secret", c.scheme);
  // Replaces the "0" that proxyAt made from its number, because some rows need a port text that is
  // not a number.
  config.proxySettings.port = c.port;
  config.proxySettings.enabled = c.enabled;
  MemoryLogger logger;
  TestClient client(config, Endpoint, &logger);
  struct soap* context = client.context();

  EXPECT_EQ(client.proxyEnabled(), c.enabled);
  // The digest hook is a plugin registered in the SOAP context, so looking up its id tells whether
  // the client installed it.
  EXPECT_EQ(soap_lookup_plugin(context, RYX::digest_auth_id) != nullptr, c.digestHook);
  // A disabled proxy leaves the port at 0 although the row configures "8080".
  EXPECT_EQ(context->proxy_port, c.expectedPort);
  if (c.enabled) {
    ASSERT_NE(context->proxy_host, nullptr);
    EXPECT_STREQ(context->proxy_host, "192.0.2.7");
    ASSERT_NE(context->proxy_userid, nullptr);
    EXPECT_STREQ(context->proxy_userid, "proxyuser");
    ASSERT_NE(context->proxy_passwd, nullptr);
    EXPECT_TRUE(std::strcmp(context->proxy_passwd, "proxy-secret") == 0) << "proxy password";
    // Type 0 writes no TLS line, so the proxy line comes straight after the four lines of the
    // start, at index 4.
    EXPECT_EQ(logger.lines[4], Debug("Set proxy server"));
  } else {
    EXPECT_EQ(context->proxy_host, nullptr);
    EXPECT_EQ(context->proxy_userid, nullptr);
    EXPECT_EQ(context->proxy_passwd, nullptr);
    EXPECT_EQ(logger.lines[4], Debug("Connection via proxy is disabled"));
  }
}

// The scheme must match in case and length: "digest" and "Digest " with its blank install no hook.
// The port is read as a leading number, so " 443x" gives 443, while an empty text and "http" give
// 0 without an error.
INSTANTIATE_TEST_SUITE_P(
    Settings, ClientProxy,
    ::testing::Values(ProxyCase{"DisabledDigest", false, "Digest", "8080", false, 0},
                      ProxyCase{"Digest", true, "Digest", "80", true, 80},
                      ProxyCase{"LowerCaseDigest", true, "digest", " 443x", false, 443},
                      ProxyCase{"DigestWithBlank", true, "Digest ", "", false, 0},
                      ProxyCase{"Basic", true, "Basic", "3128", false, 3128},
                      ProxyCase{"LettersOnlyPort", true, "", "http", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A supplied proxy: configured like an own one, destroyed but never deleted.
class RecordingProxy : public EntitlementOrderServiceSoapBindingProxy {
 public:
  // Sets a flag that tells a delete by the client apart from the mere call of destroy.
  ~RecordingProxy() override { deleted = true; }
  // Counts the call and then passes it on, so the base class still releases what the context
  // holds.
  void destroy() override {
    ++destroyCalls;
    EntitlementOrderServiceSoapBindingProxy::destroy();
  }
  int destroyCalls = 0;
  bool deleted = false;
};

// Passing null as the fourth argument is not the same as leaving it out: with three arguments the
// client makes its own proxy. The error comes before the endpoint is set, so only the first line
// is written.
TEST(ClientSuppliedProxy, ANullProxyThrowsServiceMockMissingAfterTheFirstLine) {
  MemoryLogger logger;
  try {
    TestClient client(configuration(), Endpoint, &logger, nullptr);
    ADD_FAILURE() << "the client was built";
  } catch (const WebServiceClientError& error) {
    EXPECT_EQ(error.type, RYX::ServiceMockMissing);
  }
  EXPECT_EQ(logger.lines, std::vector<LoggedLine>{Debug("Web service initialization started")});
}

TEST(ClientSuppliedProxy, ConfiguresItAndOnDestructionCallsDestroyWithoutDeletingIt) {
  // Declared before the client and outside its scope, so it outlives the client and can be
  // examined afterwards.
  RecordingProxy supplied;
  MemoryLogger logger;
  EnvironmentConfiguration config = configuration();
  config.timeout = 7;
  {
    TestClient client(config, Endpoint, &logger, &supplied);
    // The client works on the supplied object itself and not on a copy, so the timeout of 7 can be
    // read from it directly.
    EXPECT_EQ(client.context(), &supplied);
    EXPECT_EQ(supplied.recv_timeout, 7);
    EXPECT_EQ(supplied.destroyCalls, 0);
    logger.lines.clear();
  }
  // Exactly one call, made by the client's destructor; the count was still 0 while the client
  // lived.
  EXPECT_EQ(supplied.destroyCalls, 1);
  EXPECT_FALSE(supplied.deleted);
  EXPECT_EQ(logger.lines, Destruction);
}

TEST(ClientLogger, FallsBackOnTheStubWhenGivenNoLoggerOrNull) {
  MemoryLogger first, second;
  TestClient client(configuration(), Endpoint, &first);
  EXPECT_EQ(client.logger(), &first);
  client.setLogger(&second);
  // Any setter that writes a line would do; the line must arrive at the second logger, since
  // setLogger applies to whatever is logged from then on.
  client.setEndpoint(Endpoint);
  EXPECT_EQ(second.lines, std::vector<LoggedLine>{Debug("Service endpoint set")});
  client.setLogger(nullptr);
  // After null the client still has a logger object, so its methods can log without testing the
  // pointer first.
  ASSERT_NE(client.logger(), nullptr);
  EXPECT_NE(client.logger(), &first);
  EXPECT_NE(client.logger(), &second);
  // The first logger already holds its construction lines, so its size is compared before and
  // after and not with a fixed number.
  const std::size_t firstCount = first.lines.size();
  client.setUserName("someone");
  EXPECT_EQ(first.lines.size(), firstCount);
  // Still the single endpoint line: the user name set after the switch to null went to neither of
  // the two loggers.
  EXPECT_EQ(second.lines.size(), 1u);

  // The same fallback applies when null is given to the constructor, which logs from its first
  // step on.
  TestClient silent(configuration(), Endpoint, nullptr);
  EXPECT_NE(silent.logger(), nullptr);
}

}  // namespace
}  // namespace ryxtest
