// The whole road as an application walks it: libRYX.so loaded at run time, asking the
// stand-in back office over HTTP, over mutual TLS, and through squid with Digest
// authentication.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BackOfficeProcess.h"
#include "ryx/ryx.h"
#include "support/Peers.h"

namespace ryxtest {
namespace {

constexpr char BackOfficeUser[] = "ryx-reader";
constexpr char BackOfficePassword[] = "reader-secret-1";

// The library is loaded once for the whole suite, and its handle and entry points are static so
// that all tests share them. Each test starts its own peers and hands a configuration to
// expectSampleRecords or queries directly.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves all undefined functions at once, so a missing one fails here and not in
    // the middle of a query. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // later.
    library = dlopen(RYX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    create = reinterpret_cast<CreateRYXFunction>(dlsym(library, "createRYX"));
    destroy = reinterpret_cast<DestroyRYXFunction>(dlsym(library, "destroyRYX"));
  }
  // Runs after the last test. Objects from create must be destroyed before this, because their
  // code is unmapped with the library.
  static void TearDownTestSuite() { dlclose(library); }

  // Passes port 0 instead of a fixed number, so callers take the address from url() on the
  // returned object, and must keep that object while they query. The password travels in the
  // environment, not on the command line. Extra arguments in tls go at the end.
  static std::unique_ptr<BackOfficeProcess> startBackOffice(std::vector<std::string> tls = {}) {
    std::vector<std::string> arguments = {"--data", BACKOFFICE_SAMPLE_DATA, "--port", "0",
                                          "--user", BackOfficeUser};
    arguments.insert(arguments.end(), tls.begin(), tls.end());
    return std::make_unique<BackOfficeProcess>(
        arguments, std::vector<std::pair<std::string, std::string>>{
                       {"RYX_BACKOFFICE_PASSWORD", BackOfficePassword}});
  }

  // Uses the same user and password that startBackOffice hands to the server; the two must change
  // together.
  static RYX::EnvironmentConfiguration configuration(const std::string& url) {
    RYX::EnvironmentConfiguration c;
    c.backOfficeURL = url;
    c.userName = BackOfficeUser;
    c.password = BackOfficePassword;
    c.timeout = 10;
    return c;
  }

  // Asks for the sample entitlement and devices and checks what comes back.
  static void expectSampleRecords(const RYX::EnvironmentConfiguration& c) {
    // A failing ASSERT returns from this helper only, and the macro needs a function that returns
    // void.
    RYX::TamberloInterface* object = create(c);
    ASSERT_EQ(object->getErrorKind(), 0);

    const std::list<RYX::EntitlementDetail>& entitlements = object->getEntitlementDetails("ENT-1001");
    EXPECT_EQ(object->getErrorKind(), 0);
    // The sizes are asserted, not just expected, because front() and std::next below need the
    // elements to exist.
    ASSERT_EQ(entitlements.size(), 1u);
    const RYX::EntitlementDetail& detail = entitlements.front();
    EXPECT_EQ(detail.entitlementId, "ENT-1001");
    ASSERT_EQ(detail.lineItems.size(), 3u);
    const RYX::EntitlementLineItem& permanent = detail.lineItems.front();
    EXPECT_EQ(permanent.activationId, "ACT-1001-A");
    EXPECT_EQ(permanent.expirationDate, "Permanent");
    // The two counts differ, so a mix-up between total and remaining copies fails.
    EXPECT_EQ(permanent.numberOfCopies, 10);
    EXPECT_EQ(permanent.numberOfRemainingCopies, 7);
    EXPECT_EQ(permanent.licenseModelAttributes.at("MAX_USERS"), "25");
    EXPECT_EQ(permanent.entitledProducts.front(),
              (std::pair<std::string, std::string>{"RYX Studio", "4.2"}));
    EXPECT_EQ(std::next(detail.lineItems.begin())->term, "30 DAYS");

    const std::list<RYX::DeviceRecord>& devices = object->getDevices("ACT-1001-A", "", 1);
    EXPECT_EQ(object->getErrorKind(), 0);
    std::vector<std::string> ids;
    // Copies the IDs in list order. The checks look at the first device only, so they depend on
    // the order of the result but not on how many devices follow.
    for (const RYX::DeviceRecord& device : devices) ids.push_back(device.deviceId);
    EXPECT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "DEV-0001");
    EXPECT_EQ(devices.front().vendorDictionary.at("hostname"), "build-01");
    // Comes after the last read through entitlements and devices, so the checks hold even if these
    // references point into the object.
    destroy(object);
  }

  static void* library;
  static CreateRYXFunction create;
  static DestroyRYXFunction destroy;
};

void* EndToEnd::library = nullptr;
CreateRYXFunction EndToEnd::create = nullptr;
DestroyRYXFunction EndToEnd::destroy = nullptr;

TEST_F(EndToEnd, OverPlainHttp) {
  auto backOffice = startBackOffice();
  expectSampleRecords(configuration(backOffice->url()));
}

TEST_F(EndToEnd, OverMutualTls) {
  const TestCertificates& certificates = testCertificates();
  // Unlike the server-only TLS test below, this one passes --ca to the back office as well, and
  // the client presents a certificate of its own.
  auto backOffice = startBackOffice(
      {"--cert", certificates.serverCert, "--key", certificates.serverKey, "--ca", certificates.ca});
  RYX::EnvironmentConfiguration c = configuration(backOffice->url("https"));
  c.sslType = RYX::SslMutualAuthentication;
  c.caCertificate = certificates.ca;
  // The passphrase below belongs to this encrypted client certificate, so the two are set as a
  // pair.
  c.clientCertificate = certificates.clientEncrypted;
  c.passphrase = certificates.passphrase;
  expectSampleRecords(c);
}

TEST_F(EndToEnd, ThroughSquidWithDigestAuthentication) {
  auto backOffice = startBackOffice();
  // Must exist before the configuration is filled, since host, port and credentials are read from
  // it.
  SquidProxy squid(SquidProxy::Auth::Digest);
  RYX::EnvironmentConfiguration c = configuration(backOffice->url());
  c.proxySettings.enabled = true;
  c.proxySettings.host = squid.host();
  c.proxySettings.port = std::to_string(squid.port());
  c.proxySettings.userName = squid.user();
  c.proxySettings.password = squid.password();
  c.proxySettings.authenticationScheme = "Digest";
  expectSampleRecords(c);
}

TEST_F(EndToEnd, ThroughSquidWithDigestAuthenticationOverTls) {
  const TestCertificates& certificates = testCertificates();
  auto backOffice =
      startBackOffice({"--cert", certificates.serverCert, "--key", certificates.serverKey});
  SquidProxy squid(SquidProxy::Auth::Digest);
  // For an https URL an HTTP proxy is asked for a CONNECT tunnel, so the Digest exchange with
  // squid concerns that request and not the POST inside the tunnel.
  RYX::EnvironmentConfiguration c = configuration(backOffice->url("https"));
  c.sslType = RYX::SslServerAuthentication;
  c.caCertificate = certificates.ca;
  c.proxySettings.enabled = true;
  c.proxySettings.host = squid.host();
  c.proxySettings.port = std::to_string(squid.port());
  c.proxySettings.userName = squid.user();
  c.proxySettings.password = squid.password();
  c.proxySettings.authenticationScheme = "Digest";
  expectSampleRecords(c);
}

TEST_F(EndToEnd, AnUnreachableBackOfficeIsAConnectionFailure) {
  // The test relies on nothing listening on this port when the queries run.
  const int port = freePort();
  RYX::TamberloInterface* object = create(configuration("http://127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(object->getEntitlementDetails("ENT-1001").empty());
  EXPECT_EQ(object->getErrorKind(), RYX::ConnectionFailure);
  // The second query checks that the other call reports the failure in the same way: an empty list
  // and the error kind, with no exception reaching the caller.
  EXPECT_TRUE(object->getDevices("ACT-1001-A", "DEV-0003").empty());
  EXPECT_EQ(object->getErrorKind(), RYX::ConnectionFailure);
  destroy(object);
}

}  // namespace
}  // namespace ryxtest
